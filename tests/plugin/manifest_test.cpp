// The manifest's written form: every key in its order, absent values as null,
// and a written manifest reads back as the same record.
#include "plugin/manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace korvath {
namespace {

// Covers a manifest with every key set, one with just id, name and version, and one with a partial
// panel. The last two give their keys out of order, so the expected text also proves that the
// order comes from the writer and not from the input.
TEST(ManifestJson, WritesEveryKeyAndReadsBackTheSame) {
  struct Case {
    std::string text;     // as read
    std::string written;  // compact, every key
  };
  // The two large numbers are the limits of 32-bit types, 2^32 - 1 unsigned and -2^31 signed, and
  // must survive unchanged.
  const std::string full =
      R"({"id":"full","name":"Full","version":"2.1.0","author":"Ann","description":"All keys","main":"main.js",)"
      R"("panel":{"html":"p.html","css":"p.css","title":"Panel","default_dock":"left","default_width":300,)"
      R"("default_height":4294967295,"no_dock":true},"settings":"s","permissions":["net","fs"],"builtin":true,)"
      R"("load_order":-2147483648,"minClientVersion":"1.2.0"})";
  const Case cases[] = {
      {full, full},
      {R"({"version":"1","name":"N","id":"n"})",
       R"({"id":"n","name":"N","version":"1","author":null,"description":null,"main":"index.js","panel":null,)"
       R"("settings":null,"permissions":[],"builtin":false,"load_order":0,"minClientVersion":null})"},
      {R"({"id":"p","name":"P","version":"1","panel":{"title":"T","html":"h"},"load_order":-1})",
       R"({"id":"p","name":"P","version":"1","author":null,"description":null,"main":"index.js",)"
       R"("panel":{"html":"h","css":null,"title":"T","default_dock":null,"default_width":null,)"
       R"("default_height":null,"no_dock":false},"settings":null,"permissions":[],"builtin":false,)"
       R"("load_order":-1,"minClientVersion":null})"},
  };
  for (const Case& c : cases) {
    Result<PluginManifest> read = parse_manifest(c.text);
    ASSERT_TRUE(read.ok()) << c.text << ": " << read.error();
    EXPECT_EQ(manifest_json(*read), c.written);
    // Reading the written text again shows that an explicit null means the same as an absent key
    // and that a second write changes nothing.
    Result<PluginManifest> again = parse_manifest(c.written);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(manifest_json(*again), c.written);
  }
}

}  // namespace
}  // namespace korvath
