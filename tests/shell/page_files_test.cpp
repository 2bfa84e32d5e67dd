/*
 * Checks the web page files built into the program against their sources on disk. A request path
 * is looked up as an exact key, and the result carries the decoded body and a content type. The
 * window icon takes another way out, through the application context.
 */
#include "shell/page_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "shell/app_context.h"

namespace korvath::shell {
namespace {

// Binary mode keeps the bytes unchanged, which the image comparison needs. A file that can't be
// opened reads as an empty string.
std::string source_file(const std::string& name) {
  std::ifstream in(std::filesystem::path(KORVATH_SOURCE_DIR) / "web" / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PageFiles, RootAndEmptyPathServeTheStartPage) {
  auto index = serve_page_file("/index.html");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->key, "/index.html");
  EXPECT_EQ(index->content_type, "text/html");
  EXPECT_EQ(index->body, source_file("index.html"));
  // The key names the file actually served, not the path asked for, so both short forms report
  // /index.html.
  for (std::string_view path : {"/", ""}) {
    auto root = serve_page_file(path);
    ASSERT_TRUE(root) << path;
    EXPECT_EQ(root->key, "/index.html");
    EXPECT_EQ(root->body, index->body);
  }
}

TEST(PageFiles, EveryFileDecodesToItsSourceWithItsContentType) {
  const std::pair<std::string, std::string_view> cases[] = {
      {"app.js", "text/javascript"}, {"styles.css", "text/css"}, {"icon.png", "image/png"},
      {"modules/core/state.js", "text/javascript"}, {"shell/browser.js", "text/javascript"}};
  for (const auto& [name, type] : cases) {
    auto file = serve_page_file("/" + name);
    ASSERT_TRUE(file) << name;
    EXPECT_EQ(file->content_type, type) << name;
    EXPECT_EQ(file->body, source_file(name)) << name;
  }
  // Reaches the entries not listed above, but compares only their decoded size with the recorded
  // one.
  for (const PageEntry& entry : page_table()) {
    auto file = serve_page_file(entry.key);
    ASSERT_TRUE(file) << entry.key;
    EXPECT_EQ(file->body.size(), entry.size) << entry.key;
    // Compression can add a few bytes to data that hardly shrinks, so the stored form may be up to
    // 15 bytes larger than the source.
    EXPECT_LT(entry.compressed.size(), entry.size + 16) << entry.key;
  }
}

TEST(PageFiles, UnknownOrInexactPathsAreNotServed) {
  // Nothing is normalised before the lookup: case, a missing or doubled slash, dot segments and
  // backslashes each make a different key. The raw icon isn't reachable as a page file either.
  for (std::string_view path : {"/missing.js", "index.html", "/INDEX.html", "/index.html/",
                                "/../index.html", "//index.html", "/icon-32.rgba", "/modules", "/modules/",
                                "/modules/../app.js", "/modules//core/state.js", "/modules\\core\\state.js",
                                "/web/app.js"}) {
    EXPECT_FALSE(serve_page_file(path)) << path;
  }
}

TEST(PageFiles, ContentTypeFallsBackForUnknownExtensions) {
  EXPECT_EQ(content_type_for("/a.json"), "application/octet-stream");
  // There is no dot here, so js is a name and not an extension.
  EXPECT_EQ(content_type_for("/js"), "application/octet-stream");
  EXPECT_EQ(content_type_for("/plugin-api.js"), "text/javascript");
}

TEST(PageFiles, ContextCarriesTheWindowIconAndConfiguration) {
  AppContext context = build_app_context();
  EXPECT_EQ(context.icon_rgba, source_file("icon-32.rgba"));
  EXPECT_EQ(context.window.title, "Korvath \u2014 Threnmoor MUD Client");
  // The size counts bytes: the title has 30 characters, and its dash takes three bytes in UTF-8.
  EXPECT_EQ(context.window.title.size(), 32u);
  EXPECT_EQ(context.identity.identifier, "com.zirovirevivi.korvath");
  EXPECT_EQ(context.identity.version, "1.14.0");
}

}  // namespace
}  // namespace korvath::shell
