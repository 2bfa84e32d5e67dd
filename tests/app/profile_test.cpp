/*
 * Pins down how a profile record is turned into JSON and back, first as text alone and then as
 * files in a data folder. A sample record and its two expected texts, indented and compact, serve
 * both halves, so a change in member order, spacing or escaping shows up in the text tests and in
 * the file tests. The parsing tests build their input from one minimal object with members
 * replaced, dropped or appended. The file tests work in a scratch folder, where the file name is
 * derived from the profile id, and compare exact error texts.
 */
#include "app/profile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <filesystem>

#include "base/atomic_file.h"
#include "base/read_file.h"
#include "json/reader.h"
#include "support/scratch_dir.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAre;
using testing::ScratchDir;

constexpr std::string_view kId = "6fa459ea-ee8a-3ca4-894e-db77e160355e";
constexpr std::string_view kAliasId = "00000000-0000-0000-0000-0000000000a1";

// Leaves auto_login and default_layout_id unset, so the expected texts also show what the writer
// puts for untouched members: false and null. The quotes in the name exercise escaping, and the
// sort order of -3 shows that the number is signed.
Profile sample_profile() {
  Profile p;
  p.id = *Uuid::parse(kId);
  p.name = "Dragon \"Lair\"";
  p.host = "mud.example.org";
  p.port = 4000;
  p.auto_connect = true;
  p.character_name = "Zed";
  p.inter_command_delay_ms = 250;
  Alias alias;
  alias.id = *Uuid::parse(kAliasId);
  alias.name = "greet";
  alias.pattern = "hi";
  alias.is_regex = false;
  alias.expansion = "say hello;wave";
  alias.group = "";
  alias.enabled = true;
  alias.sort_order = -3;
  p.aliases.push_back(alias);
  return p;
}

// Byte-exact content of a profile file: two-space indents, empty lists kept on one line as [], and
// no newline after the closing brace. Unset optional members are written as null, not left out.
constexpr std::string_view kSampleFile =
    "{\n"
    "  \"id\": \"6fa459ea-ee8a-3ca4-894e-db77e160355e\",\n"
    "  \"name\": \"Dragon \\\"Lair\\\"\",\n"
    "  \"host\": \"mud.example.org\",\n"
    "  \"port\": 4000,\n"
    "  \"auto_connect\": true,\n"
    "  \"auto_login\": false,\n"
    "  \"character_name\": \"Zed\",\n"
    "  \"default_layout_id\": null,\n"
    "  \"inter_command_delay_ms\": 250,\n"
    "  \"triggers\": [],\n"
    "  \"aliases\": [\n"
    "    {\n"
    "      \"id\": \"00000000-0000-0000-0000-0000000000a1\",\n"
    "      \"name\": \"greet\",\n"
    "      \"pattern\": \"hi\",\n"
    "      \"is_regex\": false,\n"
    "      \"expansion\": \"say hello;wave\",\n"
    "      \"group\": \"\",\n"
    "      \"enabled\": true,\n"
    "      \"sort_order\": -3\n"
    "    }\n"
    "  ],\n"
    "  \"timers\": [],\n"
    "  \"vitals_triggers\": []\n"
    "}";

// The same record with the same member order and no white space outside strings.
constexpr std::string_view kSampleCompact =
    R"({"id":"6fa459ea-ee8a-3ca4-894e-db77e160355e","name":"Dragon \"Lair\"","host":"mud.example.org",)"
    R"("port":4000,"auto_connect":true,"auto_login":false,"character_name":"Zed","default_layout_id":null,)"
    R"("inter_command_delay_ms":250,"triggers":[],"aliases":[{"id":"00000000-0000-0000-0000-0000000000a1",)"
    R"("name":"greet","pattern":"hi","is_regex":false,"expansion":"say hello;wave","group":"","enabled":true,)"
    R"("sort_order":-3}],"timers":[],"vitals_triggers":[]})";

std::string pretty(const Profile& p) {
  json::Writer w(true);
  write_profile(w, p);
  return w.take();
}

// A minimal valid profile object; `set` replaces members (a null value drops
// the member) and `extra` is appended as written.
std::string profile_json(const std::map<std::string, std::string>& set = {}, std::string_view extra = "") {
  // auto_login, character_name and default_layout_id are absent on purpose: a profile without them
  // is accepted, and tests that want them pass them through `extra`. A key in `set` that isn't
  // listed here has no effect.
  const std::pair<const char*, const char*> members[] = {
      {"id", "\"6fa459ea-ee8a-3ca4-894e-db77e160355e\""},
      {"name", "\"n\""},
      {"host", "\"h\""},
      {"port", "23"},
      {"auto_connect", "false"},
      {"inter_command_delay_ms", "0"},
      {"triggers", "[]"},
      {"aliases", "[]"},
      {"timers", "[]"},
      {"vitals_triggers", "[]"},
  };
  std::string out = "{";
  for (const auto& [key, value] : members) {
    auto it = set.find(key);
    std::string v = it == set.end() ? value : it->second;
    // Only the exact text <drop> leaves a member out. Other values are pasted as raw JSON, so
    // strings need their own quotes and the text null would be written as a JSON null.
    if (v == "<drop>") continue;
    // The size is 1 while only the opening brace is there, so the first member written gets no
    // comma even when members before it were dropped. `extra` is pasted unchanged and has to bring
    // its own leading comma.
    if (out.size() > 1) out += ",";
    out += "\"" + std::string(key) + "\":" + v;
  }
  return out + std::string(extra) + "}";
}

TEST(ProfileRecordTest, PrettyAndCompactForms) {
  EXPECT_EQ(pretty(sample_profile()), kSampleFile);
  EXPECT_EQ(profile_to_compact_json(sample_profile()), kSampleCompact);
  // Parsing the indented text and writing it compactly has to give the compact sample, which shows
  // that no member is lost or altered on the way in.
  Result<Profile> back = parse_profile_json(kSampleFile);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(profile_to_compact_json(*back), kSampleCompact);
  EXPECT_EQ(profile_summaries_to_json({}), "[]");
  EXPECT_EQ(profile_summaries_to_json({{*Uuid::parse(kId), "n", "h", 23}}),
            R"([{"id":"6fa459ea-ee8a-3ca4-894e-db77e160355e","name":"n","host":"h","port":23}])");
}

TEST(ProfileRecordTest, ReadingRules) {
  struct Case {
    std::string json;
    const char* error;  // nullptr: accepted
  };
  const std::string alias = R"({"id":"00000000-0000-0000-0000-0000000000a1","name":"a","pattern":"p",)"
                            R"("is_regex":false,"expansion":"e","group":"","enabled":true,"sort_order":0})";
  // Besides ranges and types, the cases fix which error wins. A repeated member is reported before
  // its value is looked at, so a second delay of null counts as a duplicate and not as a wrong
  // type. With triggers and timers both gone, the earlier one is named. A wrong id type is
  // reported although the other members are missing too. A profile may also be an array of exactly
  // 13 values in member order; 12 and 14 fail with different texts.
  const Case cases[] = {
      {profile_json(), nullptr},
      {profile_json({{"port", "0"}}), nullptr},
      {profile_json({{"port", "65535"}}), nullptr},
      {profile_json({{"port", "65536"}}), "invalid value: integer `65536`, expected u16"},
      {profile_json({{"port", "-1"}}), "invalid value: integer `-1`, expected u16"},
      {profile_json({{"port", "23.0"}}), "invalid type: floating point `23.0`, expected u16"},
      {profile_json({{"port", "\"23\""}}), "invalid type: string \"23\", expected u16"},
      {profile_json({}, R"(,"auto_login":null)"), "invalid type: null, expected a boolean"},
      {profile_json({}, R"(,"character_name":null,"default_layout_id":"l1","unknown":{"x":[1]})"), nullptr},
      {profile_json({}, R"(,"name":"again")"), "duplicate field `name`"},
      {profile_json({}, R"(,"inter_command_delay_ms":null)"), "duplicate field `inter_command_delay_ms`"},
      {R"({"id":"6fa459ea-ee8a-3ca4-894e-db77e160355e","port":1})", "missing field `name`"},
      {profile_json({{"triggers", "<drop>"}, {"timers", "<drop>"}}), "missing field `triggers`"},
      {R"({"id":7})", "invalid type: integer `7`, expected a formatted UUID string"},
      {"[\"6fa459ea-ee8a-3ca4-894e-db77e160355e\",\"n\",\"h\",23,false,false,null,null,0,[],[" + alias + "],[],[]]",
       nullptr},
      {R"(["6fa459ea-ee8a-3ca4-894e-db77e160355e","n","h",23,false,false,null,null,0,[],[],[]])",
       "invalid length 12, expected struct Profile with 13 elements"},
      {R"(["6fa459ea-ee8a-3ca4-894e-db77e160355e","n","h",23,false,false,null,null,0,[],[],[],[],1])",
       "invalid length 14, expected fewer elements in array"},
      // One rule element that its reader rejects rejects the profile.
      {profile_json({{"aliases", R"([{"id":"00000000-0000-0000-0000-0000000000a1"}])"}}), "missing field `name`"},
      {profile_json({{"triggers", "{}"}}), "invalid type: map, expected a sequence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // This entry point takes an already parsed value, so its errors carry no line or column. The
    // case text itself must be valid JSON, since the parse result is dereferenced unchecked.
    Result<Profile> p = profile_from_json_value(*json::parse(c.json));
    if (!c.error) {
      EXPECT_TRUE(p.ok()) << p.error();
    } else {
      ASSERT_FALSE(p.ok());
      EXPECT_EQ(p.error(), c.error);
    }
  }
}

TEST(ProfileRecordTest, DefaultsAndIdForms) {
  // Upper case, braces, no hyphens and the urn prefix are all accepted, and each is written back
  // as the lower-case hyphenated form.
  for (std::string_view id : {"6FA459EA-EE8A-3CA4-894E-DB77E160355E", "{6fa459ea-ee8a-3ca4-894e-db77e160355e}",
                              "6fa459eaee8a3ca4894edb77e160355e", "urn:uuid:6fa459ea-ee8a-3ca4-894e-db77e160355e"}) {
    Result<Profile> p = parse_profile_json(profile_json({{"id", "\"" + std::string(id) + "\""}}));
    ASSERT_TRUE(p.ok()) << id << ": " << p.error();
    EXPECT_EQ(p->id.to_string(), kId);
    EXPECT_FALSE(p->auto_login);
    EXPECT_FALSE(p->character_name);
    EXPECT_FALSE(p->default_layout_id);
  }
  Result<Profile> bad = profile_from_json_value(*json::parse(R"({"id":"6fa459ea"})"));
  ASSERT_FALSE(bad.ok());
  // rfind with start 0 can match only at the beginning, so this checks the prefix and leaves the
  // parser's own detail open.
  EXPECT_EQ(bad.error().rfind("UUID parsing failed: ", 0), 0u) << bad.error();
}

TEST(ProfileRecordTest, TextErrorsCarryThePosition) {
  Result<Profile> p = parse_profile_json("{\"id\":\"6fa459ea-ee8a-3ca4-894e-db77e160355e\"}");
  ASSERT_FALSE(p.ok());
  // The missing member is noticed at the closing brace: 6 characters up to the colon, 38 for the
  // quoted id, then the brace as column 45.
  EXPECT_EQ(p.error(), "missing field `name` at line 1 column 45");
  // Text after the object is refused, and so is a byte order mark in front of it.
  EXPECT_FALSE(parse_profile_json(profile_json() + " x").ok());
  EXPECT_FALSE(parse_profile_json("\xef\xbb\xbf" + profile_json()).ok());
  EXPECT_EQ(parse_profile_json("\"text\"").error(), "invalid type: string \"text\", expected struct Profile at line 1 column 6");
}

class ProfileFilesTest : public ::testing::Test {
 protected:
  // Creates the parent folders first, because the atomic write does not. A failed ASSERT in here
  // leaves only this helper; the calling test runs on.
  void put(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(write_file_atomically(path, bytes).ok());
  }
  std::string profile_text(std::string_view id, std::string_view name) {
    return profile_json({{"id", "\"" + std::string(id) + "\""}, {"name", "\"" + std::string(name) + "\""}});
  }

  // Has to stay above data_, whose initializer uses it; members are initialized in declaration
  // order. The data folder itself is not created here, so tests start without it.
  ScratchDir dir_;
  fs::path data_ = dir_ / "data";
};

TEST_F(ProfileFilesTest, WriteReadAndDelete) {
  Profile p = sample_profile();
  ASSERT_TRUE(write_profile_file(data_, p).ok());
  // Saving a profile also sets up the plugins folder beside the profiles one.
  EXPECT_TRUE(fs::is_directory(data_ / "plugins"));
  fs::path file = data_ / "profiles" / (std::string(kId) + ".json");
  EXPECT_EQ(*read_file_bytes(file), kSampleFile);

  // The id is spelled differently from the file name, yet finds the file, since the path is built
  // from the parsed id.
  Result<Profile> back = read_profile_file(data_, *Uuid::parse("6FA459EAEE8A3CA4894EDB77E160355E"));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(profile_to_compact_json(*back), kSampleCompact);

  EXPECT_TRUE(delete_profile_file(data_, p.id).ok());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(delete_profile_file(data_, p.id).error(), "Profile not found");
  EXPECT_EQ(read_profile_file(data_, p.id).error(), "Failed to read profile: No such file or directory");
}

TEST_F(ProfileFilesTest, ReadFailuresAndAForeignInnerId) {
  Uuid id = *Uuid::parse(kId);
  fs::path file = profile_file_path(data_, id);
  std::string without_triggers = profile_json({{"triggers", "<drop>"}});
  put(file, without_triggers);
  // The error column equals the text length because the gap is found at the final brace.
  EXPECT_EQ(read_profile_file(data_, id).error(), "Failed to parse profile: missing field `triggers` at line 1 column " +
                                                      std::to_string(without_triggers.size()));
  put(file, "{\"name\":\"caf\xe9\"}");
  // The encoding is checked before any parsing, hence "read" and not "parse" in the text. The
  // offset counts bytes from 0: nine up to and including the opening quote, three for caf, so the
  // bad byte is number 12.
  EXPECT_EQ(read_profile_file(data_, id).error(), "Failed to read profile: invalid UTF-8 at byte 12");
  // A file whose inner id differs from its name is still read, and the inner id is the one
  // returned.
  put(file, profile_text("00000000-0000-0000-0000-000000000002", "other"));
  Result<Profile> other = read_profile_file(data_, id);
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other->id.to_string(), "00000000-0000-0000-0000-000000000002");
}

TEST_F(ProfileFilesTest, ListingTakesReadableJsonProfilesOnly) {
  EXPECT_TRUE(list_profile_summaries(data_)->empty());  // no folder, no error
  fs::path profiles = data_ / "profiles";
  put(profiles / "a.json", profile_text("00000000-0000-0000-0000-000000000001", "first"));
  put(profiles / "named-anything.json", profile_text("00000000-0000-0000-0000-000000000002", "second"));
  // Two files with the same inner id are both listed; nothing is merged. The files after this one
  // are left out without an error: the extension must be .json in lower case and come last, a bare
  // .json has no extension by the filesystem library's rules, and unparsable text, bad UTF-8 and
  // folders are passed over.
  put(profiles / "copy.json", profile_text("00000000-0000-0000-0000-000000000002", "second again"));
  put(profiles / "upper.JSON", profile_text("00000000-0000-0000-0000-000000000003", "upper"));
  put(profiles / "b.json.bak", profile_text("00000000-0000-0000-0000-000000000004", "backup"));
  put(profiles / ".json", profile_text("00000000-0000-0000-0000-000000000005", "dot"));
  put(profiles / "broken.json", "{");
  put(profiles / "latin1.json", "\xe9");
  fs::create_directories(profiles / "folder.json");

  Result<std::vector<ProfileSummary>> list = list_profile_summaries(data_);
  ASSERT_TRUE(list.ok()) << list.error();
  std::vector<std::string> names;
  for (const ProfileSummary& s : *list) names.push_back(s.name + "=" + s.id.to_string());
  EXPECT_THAT(names, UnorderedElementsAre("first=00000000-0000-0000-0000-000000000001",
                                          "second=00000000-0000-0000-0000-000000000002",
                                          "second again=00000000-0000-0000-0000-000000000002"));
  // The listing's own order.
  std::vector<std::string> listed;
  // Directory order is unspecified, so the expected order is taken from a second walk over the
  // unchanged folder. The summaries must follow it, without any sorting.
  for (const auto& e : fs::directory_iterator(profiles)) {
    std::string n = e.path().filename().string();
    if (n == "a.json") listed.push_back("first");
    if (n == "named-anything.json") listed.push_back("second");
    if (n == "copy.json") listed.push_back("second again");
  }
  std::vector<std::string> answered;
  for (const ProfileSummary& s : *list) answered.push_back(s.name);
  EXPECT_EQ(answered, listed);

  // A missing folder means an empty list, but a plain file in its place is an error.
  fs::remove_all(profiles);
  put(profiles, "a file where the folder belongs");
  EXPECT_EQ(list_profile_summaries(data_).error(), "Failed to read profiles directory: Not a directory");
}

TEST_F(ProfileFilesTest, WriteFailures) {
  put(dir_ / "file", "x");
  EXPECT_EQ(write_profile_file(dir_ / "file", sample_profile()).error(),
            "Failed to create profiles directory: Not a directory");
  // A non-empty folder at the profile's own path lets the folder set-up succeed and makes the
  // final rename fail.
  fs::create_directories(profile_file_path(data_, sample_profile().id) / "inside");
  EXPECT_EQ(write_profile_file(data_, sample_profile()).error(), "Failed to write profile: Is a directory");
}

}  // namespace
}  // namespace korvath
