// Saving wiki pages with their images inlined, against a loopback wiki that
// serves pages and images and records what was fetched.
#include "services/wiki_page_saver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/http_server.h"

namespace korvath {
namespace {

using test::HttpServer;
using ::testing::ElementsAre;

TEST(WikiImageAddress, MadeAbsoluteOnTheWiki) {
  const std::string base = "https://wiki.example.org";
  const struct {
    std::string_view src, absolute;
  } cases[] = {
      {"http://cdn.example.net/a.png", "http://cdn.example.net/a.png"},
      {"https://cdn.example.net/a.png", "https://cdn.example.net/a.png"},
      {"//cdn.example.net/a.png", "https://cdn.example.net/a.png"},
      {"/images/a.png", "https://wiki.example.org/images/a.png"},
      {"a.png", "https://wiki.example.org/a.png"},
      {"../x&amp;y.png", "https://wiki.example.org/../x&amp;y.png"},
      {"HTTP://cdn.example.net/a.png", "https://wiki.example.org/HTTP://cdn.example.net/a.png"},
      {"file:///etc/passwd", "https://wiki.example.org/file:///etc/passwd"},
      {"", "https://wiki.example.org/"},
  };
  for (const auto& c : cases) EXPECT_EQ(absolutize_wiki_url(c.src, base), c.absolute) << c.src;
}

// Matching ignores case and goes by table order, not position or final extension: x.png/b.svg is a
// PNG because .png is tried before .svg. An address without a known text falls back to image/jpeg.
TEST(WikiImageType, FirstTableTextAnywhereInTheAddress) {
  const struct {
    std::string_view url, type;
  } cases[] = {
      {"https://w/a.png", "image/png"},      {"https://w/A.PNG", "image/png"},
      {"https://w/x.png/b.svg", "image/png"}, {"https://w/a.gif", "image/gif"},
      {"https://w/a.svg", "image/svg+xml"},  {"https://w/a.webp", "image/webp"},
      {"https://w/favicon.ico", "image/x-icon"}, {"https://w/a.jpg", "image/jpeg"},
      {"https://w/a.jpeg", "image/jpeg"},    {"https://w/image?id=4", "image/jpeg"},
  };
  for (const auto& c : cases) EXPECT_EQ(image_mime_for_url(c.url), c.type) << c.url;
}

// A wiki with one page (set per test) and a few images.
class WikiSaveTest : public ::testing::Test {
 protected:
  WikiSaveTest()
      : server_([this](const HttpServer::Request& r) {
          std::lock_guard lock(mutex_);
          // Recorded before routing, so fetched() lists the page and its images in request order,
          // including those answered with 404.
          fetched_.push_back(r.target);
          if (r.target == "/w/Page") return HttpServer::Response{200, "text/html; charset=utf-8", page_, {}};
          auto image = images_.find(r.target);
          // Every image is sent as image/png, even /b.gif. A data address that says image/gif
          // therefore shows that the type comes from the address and not from this header.
          if (image != images_.end()) return HttpServer::Response{200, "image/png", image->second, {}};
          return HttpServer::Response{404, "text/html", "missing", {}};
        }) {}

  Result<WikiPage> save(std::string page, const InlineLimits& limits = {}) {
    // The page is stored before the save starts, because the handler serves page_ as soon as
    // /w/Page is requested.
    page_ = std::move(page);
    return save_wiki_page(server_.url(""), server_.url("/w/Page"), kWikiSaveDeadline, limits);
  }
  std::vector<std::string> fetched() {
    std::lock_guard lock(mutex_);
    return fetched_;
  }

  std::mutex mutex_;
  std::string page_;
  std::map<std::string, std::string> images_{{"/images/a.png", "PNG\x01\x02"},
                                             {"/b.gif", "GIF89a"},
                                             {"/exact.png", std::string(MAX_INLINE_IMAGE_BYTES, 'e')},
                                             {"/over.png", std::string(MAX_INLINE_IMAGE_BYTES + 1, 'o')}};
  std::vector<std::string> fetched_;
  // Declared last, so the server is destroyed before the mutex, page and images its handler uses.
  HttpServer server_;
};

TEST_F(WikiSaveTest, PageWithoutImagesComesBackUnchanged) {
  const std::string html = "<title>Sword - Threnmoor MUD Wiki</title><p>No <b>images</b></p>";
  Result<WikiPage> page = save(html);
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->title, "Sword");
  EXPECT_EQ(page->html, html);
  EXPECT_EQ(page->url, server_.url("/w/Page"));
}

TEST_F(WikiSaveTest, InlinesImagesAndDropsSrcset) {
  Result<WikiPage> page = save(
      "<title>T</title><img alt=\"A\" class=\"thumb\" src=\"/images/a.png\" srcset=\"/a2.png 2x\"> "
      "<img src=\"b.gif\"/>");
  ASSERT_TRUE(page.ok()) << page.error();
  // srcset goes because a browser may prefer its candidates to src and load from the network
  // again. The other attributes and the "/>" ending keep their form.
  EXPECT_EQ(page->html,
            "<title>T</title><img alt=\"A\" class=\"thumb\" src=\"data:image/png;base64,UE5HAQI=\"> "
            "<img src=\"data:image/gif;base64,R0lGODlh\"/>");
  EXPECT_THAT(fetched(), ElementsAre("/w/Page", "/images/a.png", "/b.gif"));
}

// An image that cannot be fetched leaves its whole tag untouched, srcset included, and does not
// stop the images after it. An address that is already data: causes no request.
TEST_F(WikiSaveTest, LeavesDataImagesAndFailedImagesAsTheyAre) {
  const std::string dead = "http://127.0.0.1:1/dead.png";
  const std::string html = "<img src=\"data:image/png;base64,AAAA\"><img src=\"" + dead +
                           "\" srcset=\"x 2x\"><img src=\"/images/a.png\">";
  Result<WikiPage> page = save(html);
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->html, "<img src=\"data:image/png;base64,AAAA\"><img src=\"" + dead +
                            "\" srcset=\"x 2x\"><img src=\"data:image/png;base64,UE5HAQI=\">");
  EXPECT_THAT(fetched(), ElementsAre("/w/Page", "/images/a.png"));
}

TEST_F(WikiSaveTest, ImageSizeCapIsInclusive) {
  Result<WikiPage> page = save("<img src=\"/exact.png\"><img src=\"/over.png\">");
  ASSERT_TRUE(page.ok()) << page.error();
  const std::string prefix = "<img src=\"data:image/png;base64,";
  EXPECT_TRUE(page->html.starts_with(prefix));
  const std::string rest = "\"><img src=\"/over.png\">";
  EXPECT_TRUE(page->html.ends_with(rest));
  // Base64 turns each started group of three bytes into four characters, hence the rounding up:
  // 2,000,000 bytes make 666,667 groups and 2,666,668 characters.
  EXPECT_EQ(page->html.size(), prefix.size() + 4 * ((MAX_INLINE_IMAGE_BYTES + 2) / 3) + rest.size());
}

TEST_F(WikiSaveTest, RepeatedTagIsFetchedAndReplacedEachTime) {
  Result<WikiPage> page = save("<img src=\"/b.gif\"> and <img src=\"/b.gif\">");
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->html, "<img src=\"data:image/gif;base64,R0lGODlh\"> and "
                        "<img src=\"data:image/gif;base64,R0lGODlh\">");
  // Nothing is remembered between tags, so the same address costs one request per occurrence.
  EXPECT_THAT(fetched(), ElementsAre("/w/Page", "/b.gif", "/b.gif"));
}

TEST_F(WikiSaveTest, ErrorPageOfAnImageIsInlinedUnderTheGuessedType) {
  Result<WikiPage> page = save("<img src=\"/nothing.webp\">");
  ASSERT_TRUE(page.ok()) << page.error();
  // The 404 status is not looked at: the seven bytes of "missing" are encoded like an image, typed
  // by .webp and not by the text/html header.
  EXPECT_EQ(page->html, "<img src=\"data:image/webp;base64,bWlzc2luZw==\">");
}

TEST_F(WikiSaveTest, AnswerCapCountsImagesAsSentInBase64) {
  const std::string html = "<img src=\"/images/a.png\"><img src=\"/b.gif\">";
  const std::string url = server_.url("/w/Page");
  // "Untitled" has to be spelled out because the html has no title element, and the cap measures
  // the complete JSON answer, title and url included.
  const size_t bare = wiki_page_json({"Untitled", html, url}).size();
  const std::string both = "<img src=\"data:image/png;base64,UE5HAQI=\"><img src=\"data:image/gif;base64,R0lGODlh\">";
  const size_t full = wiki_page_json({"Untitled", both, url}).size();
  // The first image adds 17 bytes to the answer (its 5 bytes are 8 in base64), the second 24.
  ASSERT_EQ(full, bare + 17 + 24);
  // A cap equal to the full size admits both images. One byte less leaves the second as a link,
  // and bare + 16 is one byte short of the 17 the first needs, so neither goes in.
  const struct {
    size_t cap;
    std::string html;
  } cases[] = {
      {full, both},
      {full - 1, "<img src=\"data:image/png;base64,UE5HAQI=\"><img src=\"/b.gif\">"},
      {bare + 16, html},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cap);
    InlineLimits limits;
    limits.max_answer_bytes = c.cap;
    Result<WikiPage> page = save(html, limits);
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(page->html, c.html);
    EXPECT_LE(wiki_page_json(*page).size(), c.cap);
  }
  InlineLimits tight;
  // Here the page is too large even with no image inlined, so there is nothing left to drop and
  // the save fails.
  tight.max_answer_bytes = bare - 1;
  Result<WikiPage> page = save(html, tight);
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error(), "Saved page larger than " + std::to_string(bare - 1) + " bytes");
}

TEST_F(WikiSaveTest, SavedPageStaysWithinItsDefaultCapAsSent) {
  // Thirty images of two million bytes: 60 MB as fetched, 80 MB in base64.
  std::string html = "<title>Gallery</title>";
  for (int i = 0; i < 30; ++i) html += "<img src=\"/exact.png\">";
  Result<WikiPage> page = save(html);
  ASSERT_TRUE(page.ok()) << page.error();
  const size_t answer = wiki_page_json(*page).size();
  EXPECT_LE(answer, InlineLimits{}.max_answer_bytes);
  size_t inlined = 0;
  // A colon does not occur in base64, so this text matches only at the start of a data address and
  // each hit is one inlined image.
  for (size_t at = page->html.find("data:image/png"); at != std::string::npos; at = page->html.find("data:image/png", at + 1)) {
    ++inlined;
  }
  EXPECT_EQ(inlined, 25u);  // as many as fit
  // One more image would add 2,666,680 bytes: 2,666,668 of base64 and a 22-character prefix, less
  // the 10 characters of /exact.png. The room left must be smaller than that, rounded up.
  EXPECT_GT(answer + 2'700'000, InlineLimits{}.max_answer_bytes);
}

TEST_F(WikiSaveTest, RefusesAddressesOffTheWikiBeforeAnyRequest) {
  Result<WikiPage> page = save_wiki_page(server_.url(""), "https://elsewhere.example/w/Page");
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error(), "URL must be from 127.0.0.1");
  // Not even the wiki itself is contacted when the page address fails the check.
  EXPECT_TRUE(fetched().empty());
}

}  // namespace
}  // namespace korvath
