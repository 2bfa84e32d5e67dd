/*
 * Checks how the body of a version check reply is parsed and turned into the update text, without
 * any network. Bodies that must parse go through read_ok, and most of the results then go into
 * build_update_info, which gives text only when update_available is true. A reply without a
 * boolean `valid` is refused, and so is one with a wrongly typed or repeated known field, while
 * unknown keys are skipped.
 */
#include "services/version_check.h"

#include <gtest/gtest.h>

namespace korvath {
namespace {

// On a failed parse it records the error and returns an empty reply, so the calling test goes on
// without reading a missing value.
VersionCheckResponse read_ok(std::string_view body) {
  auto r = read_version_check_response(body);
  EXPECT_TRUE(r.ok()) << body << ": " << r.error();
  return r.ok() ? *r : VersionCheckResponse{};
}

TEST(VersionCheck, OnlyValidTrueHasNoUpdateInfo) {
  auto r = read_ok(R"({"valid": true})");
  EXPECT_TRUE(r.valid);
  EXPECT_FALSE(r.message.has_value());
  EXPECT_FALSE(r.download_url.has_value());
  EXPECT_EQ(build_update_info(r), std::nullopt);
}

TEST(VersionCheck, UpdateInfoHasFourKeysInOrder) {
  auto r = read_ok(R"({"valid":true,"update_available":true,"latest_version":"1.15.0"})");
  // The keys come in alphabetical order whatever the order of the reply, and an address the reply
  // lacks is written as null.
  EXPECT_EQ(build_update_info(r),
            R"({"changelog_url":null,"download_url":null,"latest_version":"1.15.0","update_available":true})");

  auto full = read_ok(
      "{\"changelog_url\":\"https://k.example/log\",\"valid\":true,\"channel\":\"beta\","
      "\"update_available\":true,\"latest_version\":\"2.0 \\\"\xE2\x80\x94\\\"\","
      "\"download_url\":\"https://k.example/dl?a=1&b=\\\\\"}");
  EXPECT_EQ(full.channel, "beta");
  EXPECT_EQ(build_update_info(full),
            "{\"changelog_url\":\"https://k.example/log\",\"download_url\":\"https://k.example/dl?a=1&b=\\\\\","
            "\"latest_version\":\"2.0 \\\"\xE2\x80\x94\\\"\",\"update_available\":true}");
}

TEST(VersionCheck, UpdateAvailableFalseOrNullHasNoUpdateInfo) {
  // A version and an address are present, yet update_available alone decides.
  auto off = read_ok(R"({"valid":true,"update_available":false,"latest_version":"9","download_url":"u"})");
  EXPECT_EQ(build_update_info(off), std::nullopt);
  auto null = read_ok(R"({"valid":true,"update_available":null})");
  EXPECT_FALSE(null.update_available.has_value());
  EXPECT_EQ(build_update_info(null), std::nullopt);
}

TEST(VersionCheck, RefusedReplyKeepsMessageAndDownloadUrl) {
  auto bare = read_ok(R"({"valid":false})");
  EXPECT_FALSE(bare.valid);
  EXPECT_FALSE(bare.message.has_value());
  EXPECT_FALSE(bare.download_url.has_value());

  auto empty = read_ok(R"({"valid":false,"message":"","download_url":"https://k.example/dl"})");
  // An empty message is kept apart from a missing one.
  EXPECT_EQ(empty.message, "");
  EXPECT_EQ(empty.download_url, "https://k.example/dl");
}

TEST(VersionCheck, UnknownKeysAreIgnored) {
  // Keys match by exact case, so "Valid" is just another unknown key and its text value does no
  // harm.
  auto r = read_ok(R"({"extra":[1,{"deep":[null]}],"valid":true,"Valid":"no"} )");
  EXPECT_TRUE(r.valid);
}

TEST(VersionCheck, RejectedReplies) {
  // Columns count from 1: {"valid":true} takes 14, the space is 15 and the stray x is 16. A
  // repeated field is refused even when the values agree or the first is null.
  const std::pair<const char*, const char*> cases[] = {
      {"{}", "missing field `valid`"},
      {R"({"message":"hi"})", "missing field `valid`"},
      {R"({"valid":"true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"valid":null})", "invalid type: null, expected a boolean"},
      {R"({"valid":true,"message":5})", "invalid type: integer `5`, expected a string"},
      {R"({"valid":true,"channel":1.5})", "invalid type: floating point `1.5`, expected a string"},
      {R"({"valid":true,"update_available":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"valid":true,"valid":true})", "duplicate field `valid`"},
      {R"({"valid":true,"message":null,"message":"x"})", "duplicate field `message`"},
      {R"({"valid":true} x)", "trailing characters at line 1 column 16"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"<html><body>Error</body></html>", "expected value at line 1 column 1"},
      {R"({"valid":true)", "EOF while parsing an object at line 1 column 13"},
      {"true", "invalid type: boolean `true`, expected struct VersionCheckResponse"},
  };
  for (const auto& [body, expected] : cases) {
    auto r = read_version_check_response(body);
    ASSERT_FALSE(r.ok()) << body;
    EXPECT_EQ(r.error(), expected) << body;
  }
}

}  // namespace
}  // namespace korvath
