// The libcurl client against real loopback peers: the Beast test server for whole
// exchanges, and a raw socket peer for replies that stall or break off mid-body.
#include "services/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <mutex>
#include <string>
#include <thread>

#include "support/http_server.h"

namespace korvath {
namespace {

using namespace std::chrono_literals;
using test::HttpServer;
using ::testing::StartsWith;

// Accepts one connection, reads the request head, writes `reply`, then either closes
// at once or holds the connection open until the client goes away.
class RawPeer {
 public:
  // The acceptor is already listening when the constructor returns, so a client may connect at
  // once, even before the thread reaches accept.
  RawPeer(std::string reply, bool hold_open)
      : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    // The thread uses this object's acceptor through `this`, so the object must outlive it; the
    // join in the destructor ensures that. The reply is moved into the lambda and belongs to the
    // thread.
    thread_ = std::thread([this, reply = std::move(reply), hold_open] {
      boost::system::error_code ec;
      boost::asio::ip::tcp::socket socket = acceptor_.accept(ec);
      if (ec) return;
      boost::asio::streambuf head;
      // The whole request head is read before answering. Closing a socket with unread input can
      // reset the connection, and the client would then report something other than a short body.
      boost::asio::read_until(socket, head, "\r\n\r\n", ec);
      boost::asio::write(socket, boost::asio::buffer(reply), ec);
      if (hold_open) {
        char byte;
        socket.read_some(boost::asio::buffer(&byte, 1), ec);  // ends when the client closes
      }
    });
  }
  // The thread ends only after it has accepted a connection, and with hold_open only after the
  // client has closed it too. A test that builds a peer must therefore connect to it, or this join
  // blocks.
  ~RawPeer() { thread_.join(); }

  std::string url() const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/";
  }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
};

// The head promises 100 bytes but only the 9 bytes of {"valid": follow, so the body stays 91 bytes
// short whether the peer stalls or closes.
const std::string kPartialHead =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n"
    "{\"valid\":";

TEST(HttpClient, GetAnswersStatusTypeAndBodyAndSendsOnlyTheGivenHeaders) {
  HttpServer::Request seen;
  std::mutex mutex;
  HttpServer server([&](const HttpServer::Request& request) {
    // The handler writes `seen` while serving and the test reads it afterwards, so both sides take
    // the lock.
    std::lock_guard lock(mutex);
    seen = request;
    return HttpServer::Response{404, "text/html; charset=ISO-8859-1", "<p>gone</p>", {}};
  });

  HttpOptions options;
  options.headers = {"X-Probe: 1"};
  Result<HttpResponse> reply = http_get(server.url("/missing?a=1&b=2"), options);
  ASSERT_TRUE(reply.ok()) << reply.error();
  // A 404 is a successful exchange: the result is ok and the status is left to the caller.
  EXPECT_EQ(reply->status, 404);
  EXPECT_EQ(reply->content_type, "text/html; charset=ISO-8859-1");
  EXPECT_EQ(reply->body, "<p>gone</p>");
  EXPECT_TRUE(reply->body_ok());

  std::lock_guard lock(mutex);
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.target, "/missing?a=1&b=2");
  // Neither header was given in the options, so neither may reach the server.
  EXPECT_EQ(seen.headers.count("user-agent"), 0u);
  EXPECT_EQ(seen.headers.count("accept-encoding"), 0u);
  EXPECT_EQ(seen.headers["x-probe"], "1");
}

TEST(HttpClient, FollowsAtMostTenRedirects) {
  // /hop/N redirects to /hop/N-1; /hop/0 answers.
  HttpServer server([](const HttpServer::Request& request) {
    // The number follows the five characters of "/hop/", so "/hop/10" gives 10 and redirects to
    // "/hop/9".
    int n = std::stoi(request.target.substr(std::string("/hop/").size()));
    if (n == 0) return HttpServer::Response{200, "text/plain", "arrived", {}};
    return HttpServer::Response{
        302, "text/plain", "", {{"Location", "/hop/" + std::to_string(n - 1)}}};
  });

  // Starting at 10 takes exactly ten redirects to reach /hop/0, the largest chain that is allowed.
  Result<HttpResponse> ten = http_get(server.url("/hop/10"), {});
  ASSERT_TRUE(ten.ok()) << ten.error();
  EXPECT_EQ(ten->status, 200);
  EXPECT_EQ(ten->body, "arrived");

  // One hop more needs an eleventh redirect. The whole request then fails, and the last 302 is not
  // handed back as a reply.
  Result<HttpResponse> eleven = http_get(server.url("/hop/11"), {});
  ASSERT_FALSE(eleven.ok());
  EXPECT_THAT(eleven.error(), StartsWith("Number of redirects hit maximum amount"));
}

TEST(HttpClient, RefusesEverySchemeButHttpAndHttps) {
  for (const char* url :
       {"file:///etc/hostname", "ftp://127.0.0.1/", "gopher://127.0.0.1/", "dict://127.0.0.1/"}) {
    Result<HttpResponse> reply = http_get(url, {});
    ASSERT_FALSE(reply.ok()) << url;
    EXPECT_THAT(reply.error(), StartsWith("Unsupported protocol")) << url;
  }

  // The scheme rule has to hold for redirect targets too. The first request is plain http and is
  // answered; only the Location header leads to a file address.
  HttpServer server([](const HttpServer::Request&) {
    return HttpServer::Response{301, "text/plain", "", {{"Location", "file:///etc/hostname"}}};
  });
  Result<HttpResponse> redirected = http_get(server.url("/"), {});
  ASSERT_FALSE(redirected.ok());
  EXPECT_THAT(redirected.error(), StartsWith("Unsupported protocol"));
}

TEST(HttpClient, ConnectionRefusedIsARequestError) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  std::string url = "http://127.0.0.1:" + std::to_string(probe.local_endpoint().port()) + "/";
  // Binding first and closing afterwards yields a real port number on which nothing listens any
  // more, so the connection is refused at once instead of timing out.
  probe.close();

  Result<HttpResponse> reply = http_get(url, {});
  ASSERT_FALSE(reply.ok());
  EXPECT_THAT(reply.error(), StartsWith("Couldn't connect to server"));
}

TEST(HttpClient, HeadersDeadlineFailsTheRequest) {
  HttpServer server([](const HttpServer::Request&) {
    // The handler sleeps far longer than the 200 ms deadline, so a slow machine cannot turn the
    // failure into a success.
    std::this_thread::sleep_for(1500ms);
    return HttpServer::Response{200, "text/plain", "late", {}};
  });
  HttpOptions options;
  options.headers_timeout = 200ms;
  Result<HttpResponse> reply = http_get(server.url("/"), options);
  ASSERT_FALSE(reply.ok());
  EXPECT_THAT(reply.error(), StartsWith("Timeout was reached: no reply headers within 200 ms"));
}

// Once the headers have arrived the result stays ok, and a later failure is reported in body_error
// beside the status. Each block breaks the body in a different way.
TEST(HttpClient, BodyFailuresKeepTheReplyAndNameTheCause) {
  {
    RawPeer stalls(kPartialHead, /*hold_open=*/true);
    HttpOptions options;
    // The headers get a generous limit so that only the 300 ms body deadline can end this
    // exchange.
    options.headers_timeout = 5s;
    options.body_timeout = 300ms;
    Result<HttpResponse> reply = http_get(stalls.url(), options);
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply->status, 200);
    // The bytes that came before the stall are kept.
    EXPECT_EQ(reply->body, "{\"valid\":");
    EXPECT_THAT(reply->body_error,
                StartsWith("Timeout was reached: reply body not read within 300 ms"));
  }
  {
    RawPeer cut(kPartialHead, /*hold_open=*/false);
    Result<HttpResponse> reply = http_get(cut.url(), {});
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply->status, 200);
    // The peer closes after 9 of the 100 promised bytes, which libcurl reports as a partial
    // transfer.
    EXPECT_THAT(reply->body_error, StartsWith("Transferred a partial file"));
  }
  {
    HttpServer big([](const HttpServer::Request&) {
      return HttpServer::Response{200, "text/plain", std::string(5000, 'x'), {}};
    });
    HttpOptions options;
    options.max_body_bytes = 4096;
    Result<HttpResponse> reply = http_get(big.url("/"), options);
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply->body_error, "reply body larger than 4096 bytes");
    // Only the upper bound is checked, since how much of the 5000 bytes was kept before the limit
    // struck is left open.
    EXPECT_LE(reply->body.size(), 4096u);
  }
}

TEST(HttpClient, TotalDeadlineCoversTheWholeExchange) {
  RawPeer stalls(kPartialHead, /*hold_open=*/true);
  HttpOptions options;
  // With the headers already delivered, the total deadline strikes during the body, so it shows up
  // as a body error and not as a failed request.
  options.total_timeout = 300ms;
  Result<HttpResponse> reply = http_get(stalls.url(), options);
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_THAT(reply->body_error, StartsWith("Timeout was reached"));
}

TEST(HttpClient, PostFormSendsAnUrlEncodedBody) {
  HttpServer::Request seen;
  std::mutex mutex;
  HttpServer server([&](const HttpServer::Request& request) {
    std::lock_guard lock(mutex);
    seen = request;
    return HttpServer::Response{500, "text/plain", "server says no", {}};
  });

  Result<HttpResponse> reply =
      http_post_form(server.url("/form"), {{"name", "a b"}, {"note", "x&y"}}, {});
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->status, 500);
  EXPECT_EQ(reply->body, "server says no");

  std::lock_guard lock(mutex);
  EXPECT_EQ(seen.method, "POST");
  // The fields must appear in the order given, since the text is compared exactly.
  EXPECT_EQ(seen.body, "name=a+b&note=x%26y");
  EXPECT_EQ(seen.headers["content-type"], "application/x-www-form-urlencoded");
}

TEST(FormUrlencode, EscapesAllButTheUnreservedFew) {
  EXPECT_EQ(form_urlencode({}), "");
  // One pair with an empty name and value still writes its equals sign, which keeps it distinct
  // from an empty form.
  EXPECT_EQ(form_urlencode({{"", ""}}), "=");
  EXPECT_EQ(form_urlencode({{"k", "AZaz09*-._"}}), "k=AZaz09*-._");
  // The tilde is escaped here, although many URL encoders leave it alone. A literal plus becomes
  // %2B because a bare plus stands for a space.
  EXPECT_EQ(form_urlencode({{"k", "~!'()+=/?%"}}), "k=%7E%21%27%28%29%2B%3D%2F%3F%25");
  // Escaping works byte by byte, so the two UTF-8 bytes of the accented letter give two escapes. A
  // newline stays a single %0A and is not widened to CR LF.
  EXPECT_EQ(form_urlencode({{"caf\xC3\xA9", "\n\t"}}), "caf%C3%A9=%0A%09");
  EXPECT_EQ(form_urlencode({{"a", "1"}, {"b", "2"}}), "a=1&b=2");
}

}  // namespace
}  // namespace korvath
