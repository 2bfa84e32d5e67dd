// Form posts against loopback peers: the Beast test server for whole exchanges
// and a listening socket that never answers for the deadline.
#include "services/form_post.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <string>

#include "support/http_server.h"

namespace korvath {
namespace {

using namespace std::chrono_literals;
using test::HttpServer;
using ::testing::AnyOf;
using ::testing::HasSubstr;

// The upper-case scheme is refused like the rest, so the prefix is matched with case, and the
// empty address gets this same text.
TEST(FormPost, RefusesAddressesThatAreNotHttpWithoutARequest) {
  for (std::string_view url : {"ftp://127.0.0.1/x", "127.0.0.1/x", "HTTP://127.0.0.1/x", "file:///etc/passwd", ""}) {
    Result<FormPostReply> reply = post_form(url, {{"a", "b"}});
    ASSERT_FALSE(reply.ok()) << url;
    EXPECT_EQ(reply.error(), "URL must be http(s)://") << url;
  }
}

TEST(FormPost, SendsTheEncodedFormAndAnswersAnyStatusWithItsText) {
  HttpServer::Request seen;
  HttpServer server([&](const HttpServer::Request& r) {
    seen = r;
    // Byte 0x80 is the euro sign in windows-1252, so the expected body holds its UTF-8 form, E2 82
    // AC.
    return HttpServer::Response{500, "text/plain; charset=windows-1252", "broken \x80", {}};
  });
  Result<FormPostReply> reply = post_form(server.url("/submit"), {{"name", "a b"}, {"note", "x&y"}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->status, 500);
  EXPECT_EQ(reply->body, "broken \xE2\x82\xAC");
  EXPECT_EQ(form_post_reply_json(*reply), "{\"status\":500,\"body\":\"broken \xE2\x82\xAC\"}");
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/submit");
  // Either field order passes. The ampersand inside the value must become %26, or it would read as
  // a field separator.
  EXPECT_THAT(seen.body, AnyOf("name=a+b&note=x%26y", "note=x%26y&name=a+b"));
  EXPECT_EQ(seen.headers["content-type"], "application/x-www-form-urlencoded");
  EXPECT_EQ(seen.headers["user-agent"], "Korvath");
}

TEST(FormPost, EmptyFormAndOversizedReply) {
  // The starting text tells an empty body from a handler that never ran.
  std::string body_seen = "unset";
  HttpServer server([&](const HttpServer::Request& r) {
    body_seen = r.body;
    // One byte over the limit is the smallest reply that must be dropped.
    if (r.target == "/big") return HttpServer::Response{200, "text/plain", std::string(kMaxFormReplyBytes + 1, 'x'), {}};
    return HttpServer::Response{201, "text/plain", "made", {}};
  });
  Result<FormPostReply> empty = post_form(server.url("/"), {});
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(body_seen, "");
  EXPECT_EQ(empty->status, 201);
  EXPECT_EQ(empty->body, "made");

  Result<FormPostReply> big = post_form(server.url("/big"), {});
  ASSERT_TRUE(big.ok()) << "an unreadable body still answers the status";
  EXPECT_EQ(big->status, 200);
  // An oversized body comes back empty, not cut to the limit.
  EXPECT_EQ(big->body, "");
}

TEST(FormPost, PeerThatNeverAnswersFailsAtTheDeadline) {
  boost::asio::io_context io;
  // Port 0 lets the system pick a free port. The system completes the connection although accept
  // is never called, so the client connects and then waits until its deadline.
  boost::asio::ip::tcp::acceptor silent(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const std::string url = "http://127.0.0.1:" + std::to_string(silent.local_endpoint().port()) + "/";
  Result<FormPostReply> reply = post_form(url, {{"a", "b"}}, 300ms);
  ASSERT_FALSE(reply.ok());
  // Leaving out the first letter matches both "Timeout" and "timeout".
  EXPECT_THAT(reply.error(), HasSubstr("imeout"));
}

TEST(FormPost, MalformedAddressAnswersTheClientsText) {
  // This address passes the prefix test, but its IPv6 bracket is never closed. The failure
  // therefore has to carry a different text from the prefix refusal.
  Result<FormPostReply> reply = post_form("http://[::1", {});
  ASSERT_FALSE(reply.ok());
  EXPECT_FALSE(reply.error().empty());
  EXPECT_NE(reply.error(), "URL must be http(s)://");
}

}  // namespace
}  // namespace korvath
