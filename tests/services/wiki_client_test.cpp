// The wiki client against a loopback stand-in for the wiki: search replies of
// every shape, page fetches with their titles, and the address rule that keeps
// requests on the wiki.
#include "services/wiki_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "services/wiki_page_saver.h"
#include "support/fixed_paths.h"
#include "support/http_server.h"

namespace korvath {
namespace {

using namespace std::chrono_literals;
using test::HttpServer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Escaping works on bytes, not characters: the two UTF-8 bytes C3 A9 become %C3%A9, with
// upper-case hex digits. A space becomes %20 and not a plus sign, and a literal plus is escaped as
// %2B, so the two stay distinguishable in a query.
TEST(WikiQueryEncoding, KeepsUnreservedBytesAndEscapesTheRest) {
  const struct {
    std::string_view text, encoded;
  } cases[] = {
      {"", ""},
      {"fire & ice", "fire%20%26%20ice"},
      {"a+b/c", "a%2Bb%2Fc"},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {"Az09-._~", "Az09-._~"},
      {"?=#%", "%3F%3D%23%25"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode_query(c.text), c.encoded) << c.text;
}

TEST(WikiPageAddress, OnlyTheWikiHostOverItsSchemeAndPort) {
  const std::string base = "https://wiki.example.org";
  const struct {
    std::string_view url;
    bool on_wiki;
  } cases[] = {
      {"https://wiki.example.org/w/Sword", true},
      {"https://wiki.example.org", true},
      {"https://WIKI.example.org/w/Sword?x=1#top", true},
      {"https://wiki.example.org:443/w/Sword", true},
      {"http://wiki.example.org/w/Sword", false},
      {"https://evil.example.net/w/Sword", false},
      {"https://wiki.example.org.evil.net/w/Sword", false},
      {"https://wiki.example.org@evil.net/w/Sword", false},
      {"https://wiki.example.org:8443/w/Sword", false},
      {"file:///etc/passwd", false},
      {"wiki.example.org/w/Sword", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_wiki_page_url(c.url, base), c.on_wiki) << c.url;
  // The message carries the bare host of the base, without its scheme.
  EXPECT_EQ(not_a_wiki_url(base).text, "URL must be from wiki.example.org");
}

TEST(WikiBaseAddress, BuiltInValueAndEnvironmentOverride) {
  auto environment = std::make_shared<testing::FixedEnvironment>();
  AppHandle handle;
  handle.environment = environment;
  // With no override set, and equally for a handle without any environment, the lookup falls back
  // to the built-in address.
  EXPECT_EQ(wiki_base_url(handle), WIKI_BASE_URL);
  EXPECT_EQ(wiki_base_url(AppHandle{}), WIKI_BASE_URL);
  EXPECT_TRUE(WIKI_BASE_URL.starts_with("https://"));
  // Paths such as /w/api.php are appended directly to the base, so a trailing slash here would
  // double up.
  EXPECT_FALSE(WIKI_BASE_URL.ends_with("/"));
  // The handle shares this environment object, so a value set after the handle was filled is seen
  // by the next call. The override loses its final slash for the same reason the built-in value
  // has none.
  environment->values["KORVATH_WIKI_BASE_URL"] = "http://127.0.0.1:9/";
  EXPECT_EQ(wiki_base_url(handle), "http://127.0.0.1:9");
  // An empty variable counts as unset; it does not yield an empty base.
  environment->values["KORVATH_WIKI_BASE_URL"] = "";
  EXPECT_EQ(wiki_base_url(handle), WIKI_BASE_URL);
  EXPECT_EQ(WIKI_USER_AGENT.size(), 55u);
  EXPECT_EQ(WIKI_TITLE_SUFFIX.size(), 21u);
}

// A title element counts only if it is spelled exactly <title> and holds at least one character
// and no '<'; so a<b is passed over and the second element wins. One suffix is cut from the end,
// once, which leaves an empty title when the suffix was the whole text. Entities and leading
// spaces are kept as they stand.
TEST(WikiTitle, FirstLowerCaseTitleElementWithoutTheWikiSuffix) {
  const struct {
    std::string_view html, title;
  } cases[] = {
      {"<html><title>Sword - Threnmoor MUD Wiki</title>", "Sword"},
      {"<title>Sword of &amp; Fire</title>", "Sword of &amp; Fire"},
      {"<title> Sword - Threnmoor MUD Wiki - Threnmoor MUD Wiki</title>",
       " Sword - Threnmoor MUD Wiki"},
      {"<title> - Threnmoor MUD Wiki</title>", ""},
      {"<title>Main Page - Other Wiki</title>", "Main Page - Other Wiki"},
      {"<TITLE>Sword</TITLE>", "Untitled"},
      {"<title></title>", "Untitled"},
      {"<title lang=\"en\">Sword</title>", "Untitled"},
      {"<title>a<b</title><title>Second</title>", "Second"},
      {"no title here", "Untitled"},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_wiki_title(c.html), c.title) << c.html;
}

// The reply is an array whose element 1 lists titles and element 3 lists addresses. Pairing goes
// by position before unusable entries drop out: in ["A",5,"C"] the 5 takes u2 with it, and C still
// gets u3. The shorter list ends the pairing. Valid JSON of another shape gives an empty list, not
// an error.
TEST(WikiSearchReply, PairsTitlesWithAddressesByPosition) {
  using R = std::vector<WikiSearchResult>;
  const struct {
    std::string_view body;
    R expected;
  } cases[] = {
      {R"(["q",["A","B"],["",""],["u1","u2"]])", {{"A", "u1"}, {"B", "u2"}}},
      {R"(["q",["A",5,"C"],[],["u1","u2","u3"]])", {{"A", "u1"}, {"C", "u3"}}},
      {R"(["q",["A","B"],[],["u1"]])", {{"A", "u1"}}},
      {R"(["q",["A","B"],[],["u1",null]])", {{"A", "u1"}}},
      {R"(["q",["A","B"]])", {}},
      {R"(["q","A",[],["u1"]])", {}},
      {R"({"1":["A"],"3":["u1"]})", {}},
      {"42", {}},
  };
  for (const auto& c : cases) {
    Result<R> got = parse_wiki_search_reply(c.body);
    ASSERT_TRUE(got.ok()) << c.body << ": " << got.error();
    EXPECT_EQ(*got, c.expected) << c.body;
  }
  // Only text that is not JSON at all is a failure.
  EXPECT_FALSE(parse_wiki_search_reply("<html>error</html>").ok());
}

TEST(WikiSearch, AsksTheOpenSearchInterfaceAsTheWikiClient) {
  HttpServer::Request seen;
  HttpServer server([&](const HttpServer::Request& r) {
    // The request is copied before the reply goes out, so it is filled in once search_wiki has its
    // answer.
    seen = r;
    return HttpServer::Response{503, "application/json", R"(["fire",["Fire"],[""],["https://w/Fire"]])", {}};
  });
  Result<std::vector<WikiSearchResult>> results = search_wiki(server.url(""), "fire & ice");
  ASSERT_TRUE(results.ok()) << results.error();
  EXPECT_THAT(*results, ElementsAre(WikiSearchResult{"Fire", "https://w/Fire"}))
      << "the status is not looked at";
  EXPECT_EQ(seen.method, "GET");
  // The ampersand of the search text must arrive as %26; left bare, it would end the search
  // parameter at "fire ".
  EXPECT_EQ(seen.target, "/w/api.php?action=opensearch&format=json&limit=8&search=fire%20%26%20ice");
  EXPECT_EQ(seen.headers["user-agent"], WIKI_USER_AGENT);
}

TEST(WikiSearch, FailuresAnswerTheClientsText) {
  HttpServer html([](const HttpServer::Request&) {
    return HttpServer::Response{500, "text/html", "<html>Server error</html>", {}};
  });
  Result<std::vector<WikiSearchResult>> bad_json = search_wiki(html.url(""), "x");
  ASSERT_FALSE(bad_json.ok());
  // The 500 status plays no part here: the error comes from parsing the HTML body as JSON, and so
  // names a position.
  EXPECT_THAT(bad_json.error(), ::testing::HasSubstr("line 1 column"));

  HttpServer huge([](const HttpServer::Request&) {
    // The body is valid JSON, four bytes over the limit with its brackets and quotes, so only the
    // size can make it fail.
    return HttpServer::Response{200, "application/json",
                                "[\"" + std::string(kMaxWikiSearchReplyBytes, 'a') + "\"]", {}};
  });
  Result<std::vector<WikiSearchResult>> too_big = search_wiki(huge.url(""), "x");
  ASSERT_FALSE(too_big.ok());
  EXPECT_THAT(too_big.error(), ::testing::HasSubstr("larger than"));

  std::string closed_base;
  {
    // This server lives only to the end of the block. Its address stays well formed while nothing
    // is left to answer there, which exercises the connection failure.
    HttpServer gone([](const HttpServer::Request&) { return HttpServer::Response{}; });
    closed_base = gone.url("");
  }
  EXPECT_FALSE(search_wiki(closed_base, "x").ok());
}

class WikiFetchTest : public ::testing::Test {
 protected:
  WikiFetchTest()
      : server_([this](const HttpServer::Request& r) {
          // Counted before routing, so even a request for an unknown path shows up in the total.
          ++requests_;
          if (r.target == "/w/Old") {
            return HttpServer::Response{301, "text/html", "", {{"Location", "/w/New"}}};
          }
          if (r.target == "/w/Latin") {
            // E9 is é in ISO-8859-1 but an incomplete sequence in UTF-8, so the title comes out
            // right only if the charset in the header is used.
            return HttpServer::Response{200, "text/html; charset=ISO-8859-1",
                                        "<title>Caf\xE9 - Threnmoor MUD Wiki</title>", {}};
          }
          if (r.target == "/w/Bad") {
            // The literal is split because a hex escape takes every hex digit that follows, and B
            // would be read as part of it.
            return HttpServer::Response{200, "text/html", "<title>A\xFF" "B</title>", {}};
          }
          if (r.target == "/w/Huge") {
            return HttpServer::Response{200, "text/html", std::string(kMaxWikiPageBytes + 1, 'x'), {}};
          }
          if (r.target == "/w/New") {
            return HttpServer::Response{200, "text/html", "<title>New - Threnmoor MUD Wiki</title>", {}};
          }
          return HttpServer::Response{404, "text/html", "<title>Not found</title>", {}};
        }) {}

  // Declared before the server, so it is initialised first and destroyed last; the handler reaches
  // it through this for as long as the server exists.
  std::atomic<int> requests_{0};
  HttpServer server_;
};

TEST_F(WikiFetchTest, AnswersThePageItsTitleAndTheAddressAskedFor) {
  Result<WikiPage> page = fetch_wiki_page(server_.url(""), server_.url("/w/Old"));
  ASSERT_TRUE(page.ok()) << page.error();
  // The title comes from the page at the end of the redirect, although url keeps the address
  // before it.
  EXPECT_EQ(page->title, "New");
  EXPECT_EQ(page->html, "<title>New - Threnmoor MUD Wiki</title>");
  EXPECT_EQ(page->url, server_.url("/w/Old")) << "the address asked for, not the redirect target";
  EXPECT_EQ(wiki_page_json(*page), "{\"title\":\"New\",\"html\":\"<title>New - Threnmoor MUD Wiki</title>\","
                                   "\"url\":\"" + server_.url("/w/Old") + "\"}");

  Result<WikiPage> missing = fetch_wiki_page(server_.url(""), server_.url("/w/Nothing"));
  ASSERT_TRUE(missing.ok()) << "a 404 is a page";
  EXPECT_EQ(missing->title, "Not found");
}

TEST_F(WikiFetchTest, DecodesByTheReplysCharset) {
  Result<WikiPage> latin = fetch_wiki_page(server_.url(""), server_.url("/w/Latin"));
  ASSERT_TRUE(latin.ok()) << latin.error();
  // The single byte E9 has become the UTF-8 pair C3 A9.
  EXPECT_EQ(latin->title, "Caf\xC3\xA9");
  Result<WikiPage> bad = fetch_wiki_page(server_.url(""), server_.url("/w/Bad"));
  ASSERT_TRUE(bad.ok()) << bad.error();
  // Without a charset in the header the body is read as UTF-8, and the invalid byte FF turns into
  // U+FFFD (EF BF BD) instead of failing the page.
  EXPECT_EQ(bad->title, "A\xEF\xBF\xBD" "B");
}

TEST_F(WikiFetchTest, RefusesOtherAddressesWithoutARequest) {
  const std::string base = server_.url("");
  const std::string port = std::to_string(server_.port());
  // The addresses carry the server's own port, so one that slipped through could reach it and be
  // counted. localhost is refused although it usually names the same machine: hosts are compared
  // as text, not as resolved addresses. The last element is wrapped in std::string so that the
  // list has a single element type.
  for (const std::string& url : {"https://127.0.0.1:" + port + "/w/New", "http://localhost:" + port + "/w/New",
                                 "http://127.0.0.1.evil:" + port + "/w/New",
                                 "http://127.0.0.1@localhost:" + port + "/w/New",
                                 std::string("file:///etc/passwd")}) {
    Result<WikiPage> page = fetch_wiki_page(base, url);
    ASSERT_FALSE(page.ok()) << url;
    EXPECT_EQ(page.error(), "URL must be from 127.0.0.1") << url;
  }
  EXPECT_EQ(requests_.load(), 0);
}

// A wiki whose redirects point elsewhere: another server (another port) stands
// for another host and answers whatever reaches it.
TEST(WikiRedirects, EveryHopMustStayOnTheWiki) {
  std::atomic<int> elsewhere_requests{0};
  HttpServer elsewhere([&](const HttpServer::Request&) {
    ++elsewhere_requests;
    return HttpServer::Response{200, "text/html", "<title>Elsewhere</title>", {}};
  });
  const std::string away = elsewhere.url("/w/Page");
  HttpServer wiki([&](const HttpServer::Request& r) {
    if (r.target == "/w/Here") return HttpServer::Response{200, "text/html", "<title>Here</title>", {}};
    if (r.target == "/w/Moved") return HttpServer::Response{302, "text/html", "", {{"Location", "/w/Here"}}};
    // The first hop stays on the wiki and only the second leaves it, so checking just the first
    // Location would let this one through.
    if (r.target == "/w/Hop") return HttpServer::Response{302, "text/html", "", {{"Location", "/w/Away"}}};
    return HttpServer::Response{302, "text/html", "", {{"Location", away}}};  // /w/Away, the search
  });
  const std::string base = wiki.url("");
  const std::string refused = "Redirect to " + away + " refused: URL must be from 127.0.0.1";

  Result<WikiPage> moved = fetch_wiki_page(base, wiki.url("/w/Moved"));
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(moved->title, "Here");

  for (const char* path : {"/w/Away", "/w/Hop"}) {
    SCOPED_TRACE(path);
    Result<WikiPage> fetched = fetch_wiki_page(base, wiki.url(path));
    ASSERT_FALSE(fetched.ok());
    EXPECT_EQ(fetched.error(), refused);
    // Saving must give the same refusal as fetching, with the redirect target in the text.
    Result<WikiPage> saved = save_wiki_page(base, wiki.url(path));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), refused);
  }
  Result<std::vector<WikiSearchResult>> searched = search_wiki(base, "x");
  ASSERT_FALSE(searched.ok());
  EXPECT_EQ(searched.error(), refused);
  // The target is checked before it is contacted, not after its reply has come back.
  EXPECT_EQ(elsewhere_requests.load(), 0);
}

// The address rule covers the page and its redirects, not the images in it. Here the image sits on
// another port and is still fetched; its six bytes become eight base64 characters without padding.
TEST(WikiRedirects, SavedPagesStillInlineImagesFromOtherHosts) {
  HttpServer images([](const HttpServer::Request&) { return HttpServer::Response{200, "image/gif", "GIF89a", {}}; });
  const std::string html = "<img src=\"" + images.url("/a.gif") + "\">";
  HttpServer wiki([&](const HttpServer::Request&) { return HttpServer::Response{200, "text/html", html, {}}; });
  Result<WikiPage> page = save_wiki_page(wiki.url(""), wiki.url("/w/Page"));
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->html, "<img src=\"data:image/gif;base64,R0lGODlh\">");
}

TEST_F(WikiFetchTest, OversizedPageFails) {
  // The body is one byte over the limit, and the result is an error, not a shortened page.
  Result<WikiPage> page = fetch_wiki_page(server_.url(""), server_.url("/w/Huge"));
  ASSERT_FALSE(page.ok());
  EXPECT_THAT(page.error(), ::testing::HasSubstr("larger than"));
}

}  // namespace
}  // namespace korvath
