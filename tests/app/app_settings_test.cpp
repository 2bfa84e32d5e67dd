/*
 * Checks the settings record in its text forms and as a file on disk. The first tests compare the
 * pretty and compact output with fixed texts and go through the rules for reading; the later ones
 * load and write settings.json in a scratch folder. Loading falls back to defaults when the file
 * cannot be used, while writing first keeps such a file under another name. sample_record and
 * kSampleFile describe the same settings and have to be changed together.
 */
#include "app/app_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/atomic_file.h"
#include "base/read_file.h"
#include "json/reader.h"
#include "support/scratch_dir.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Expected byte for byte: keys in the order of the record, unset values as null, empty containers
// on one line and no line break after the last brace.
constexpr std::string_view kSampleFile =
    "{\n"
    "  \"last_profile_id\": \"6fa459ea-ee8a-3ca4-894e-db77e160355e\",\n"
    "  \"inter_command_delay_ms\": 0,\n"
    "  \"speedwalk_delay_ms\": 200,\n"
    "  \"theme\": \"midnight\",\n"
    "  \"custom_themes\": null,\n"
    "  \"layout\": {\n"
    "    \"floating\": [\n"
    "      2,\n"
    "      1\n"
    "    ],\n"
    "    \"zones\": {\n"
    "      \"a\": {},\n"
    "      \"b\": []\n"
    "    }\n"
    "  },\n"
    "  \"keybindings\": null,\n"
    "  \"vorl_db_path\": null,\n"
    "  \"ui_scale\": 1.25,\n"
    "  \"game_font_size\": 14.0,\n"
    "  \"custom_layouts\": null,\n"
    "  \"player_colors\": null,\n"
    "  \"show_ansi_debug\": false,\n"
    "  \"custom_titles\": null,\n"
    "  \"disabled_plugins\": [\n"
    "    \"map\",\n"
    "    \"chat\"\n"
    "  ],\n"
    "  \"log_enabled\": null,\n"
    "  \"log_auto_start\": null,\n"
    "  \"log_format\": \"plain\",\n"
    "  \"log_timestamps\": null,\n"
    "  \"log_sent_commands\": null,\n"
    "  \"log_folder\": null,\n"
    "  \"game_font_family\": null,\n"
    "  \"ui_font_family\": null,\n"
    "  \"chat_font_family\": null,\n"
    "  \"keep_last_command\": null,\n"
    "  \"command_echo\": true,\n"
    "  \"command_echo_color\": \"\\\"q\\\"\\n\",\n"
    "  \"panel_shadows\": null,\n"
    "  \"game_site_url\": \"http://127.0.0.1:8080\",\n"
    "  \"maker_site_url\": null\n"
    "}";

// What a default record looks like. The list of disabled plugins is [] and not null, because the
// reader refuses null for it.
constexpr std::string_view kDefaultCompact =
    R"({"last_profile_id":null,"inter_command_delay_ms":0,"speedwalk_delay_ms":150,"theme":null,)"
    R"("custom_themes":null,"layout":null,"keybindings":null,"vorl_db_path":null,"ui_scale":null,)"
    R"("game_font_size":null,"custom_layouts":null,"player_colors":null,"show_ansi_debug":null,)"
    R"("custom_titles":null,"disabled_plugins":[],"log_enabled":null,"log_auto_start":null,)"
    R"("log_format":null,"log_timestamps":null,"log_sent_commands":null,"log_folder":null,)"
    R"("game_font_family":null,"ui_font_family":null,"chat_font_family":null,)"
    R"("keep_last_command":null,"command_echo":null,"command_echo_color":null,"panel_shadows":null,)"
    R"("game_site_url":null,"maker_site_url":null})";

AppSettings sample_record() {
  AppSettings s;
  // Given in upper case with braces, and expected in the file in lower case without them.
  s.last_profile_id = *Uuid::parse("{6FA459EA-EE8A-3CA4-894E-DB77E160355E}");
  s.speedwalk_delay_ms = 200;
  s.theme = "midnight";
  // The keys are out of order on purpose: the output must sort them at both levels but leave the
  // array as [2,1].
  s.layout = nlohmann::json::parse(R"({"zones":{"b":[],"a":{}},"floating":[2,1]})");
  s.ui_scale = 1.25;
  // A whole number, yet the file must show 14.0, since the field is written as floating point.
  s.game_font_size = 14;
  s.show_ansi_debug = false;
  s.disabled_plugins = {"map", "chat"};
  s.log_format = "plain";
  s.command_echo = true;
  s.command_echo_color = "\"q\"\n";
  s.game_site_url = "http://127.0.0.1:8080";
  return s;
}

std::string pretty(const AppSettings& s) {
  json::Writer w(true);
  write_settings(w, s);
  return w.take();
}

TEST(AppSettingsTest, PrettyAndCompactForms) {
  EXPECT_EQ(pretty(sample_record()), kSampleFile);
  EXPECT_EQ(settings_to_compact_json(AppSettings{}), kDefaultCompact);
  // The file form reads back as the same record.
  Result<AppSettings> back = parse_settings_json(kSampleFile);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, sample_record());
}

// Of all the fields, only the two delays must be present. Numbers are judged by how they are
// written: 150.0 and 1.5e2 are refused as floating point even though both are whole. The largest
// u64, 18446744073709551615, is still accepted. An unknown key is skipped with everything nested
// in it. An array may stop after the third element, which is the second delay, but may not exceed
// 30.
TEST(AppSettingsTest, ReadingRules) {
  struct Case {
    const char* json;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {R"({"inter_command_delay_ms":0,"speedwalk_delay_ms":1})", nullptr},
      {R"({"speedwalk_delay_ms":1})", "missing field `inter_command_delay_ms`"},
      {R"({"inter_command_delay_ms":0,"theme":"a"})", "missing field `speedwalk_delay_ms`"},
      {R"({"inter_command_delay_ms":0,"speedwalk_delay_ms":1,"theme":"a","theme":"b"})",
       "duplicate field `theme`"},
      {R"({"inter_command_delay_ms":0,"speedwalk_delay_ms":150.0})",
       "invalid type: floating point `150.0`, expected u64"},
      {R"({"inter_command_delay_ms":0,"speedwalk_delay_ms":1.5e2})",
       "invalid type: floating point `150.0`, expected u64"},
      {R"({"inter_command_delay_ms":0,"speedwalk_delay_ms":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"inter_command_delay_ms":0,"speedwalk_delay_ms":"150"})",
       "invalid type: string \"150\", expected u64"},
      {R"({"inter_command_delay_ms":18446744073709551615,"speedwalk_delay_ms":0})", nullptr},
      {R"({"inter_command_delay_ms":0,"speedwalk_delay_ms":1,"disabled_plugins":null})",
       "invalid type: null, expected a sequence"},
      {R"({"inter_command_delay_ms":0,"speedwalk_delay_ms":1,"disabled_plugins":[1]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"inter_command_delay_ms":0,"speedwalk_delay_ms":1,"show_ansi_debug":"yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"({"inter_command_delay_ms":0,"speedwalk_delay_ms":1,"last_profile_id":5})",
       "invalid type: integer `5`, expected a formatted UUID string"},
      {R"({"inter_command_delay_ms":0,"speedwalk_delay_ms":1,"line_height":{"deep":[1,2]}})", nullptr},
      {R"([null,0,150])", nullptr},
      {R"({"inter_command_delay_ms":0,"speedwalk_delay_ms":1,"maker_site_url":5})",
       "invalid type: integer `5`, expected a string"},
      {R"([null,0])", "invalid length 2, expected struct AppSettings with 30 elements"},
      {R"([null,0,150,null,null,null,null,null,null,null,null,null,null,null,[],null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null])",
       "invalid length 31, expected fewer elements in array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Works on a parsed value, so these messages carry no line and column, unlike those of
    // parse_settings_json.
    Result<AppSettings> s = settings_from_json_value(*json::parse(c.json));
    if (!c.error) {
      EXPECT_TRUE(s.ok()) << s.error();
    } else {
      ASSERT_FALSE(s.ok());
      EXPECT_EQ(s.error(), c.error);
    }
  }
  // The last group of the id is one digit short. Only the start of the message is compared, as the
  // rest depends on the kind of mistake.
  Result<AppSettings> bad_uuid = settings_from_json_value(
      *json::parse(R"({"inter_command_delay_ms":0,"speedwalk_delay_ms":1,"last_profile_id":"6fa459ea-ee8a-3ca4-894e-db77e160355"})"));
  ASSERT_FALSE(bad_uuid.ok());
  EXPECT_EQ(bad_uuid.error().rfind("UUID parsing failed: ", 0), 0u) << bad_uuid.error();
}

TEST(AppSettingsTest, ValuesAsStoredAndAnswered) {
  Result<AppSettings> s = parse_settings_json(
      R"({"last_profile_id":"6FA459EAEE8A3CA4894EDB77E160355E","inter_command_delay_ms":3,)"
      R"("speedwalk_delay_ms":4,"theme":null,"game_font_size":14,"ui_scale":14.5,)"
      R"("keybindings":{"b":1,"a":{"y":-2,"x":18446744073709551616},"b":true},"layout":null})");
  ASSERT_TRUE(s.ok()) << s.error();
  // The id was read without hyphens and is still printed with them.
  EXPECT_EQ(s->last_profile_id->to_string(), "6fa459ea-ee8a-3ca4-894e-db77e160355e");
  // An explicit null counts as unset, the same as a key that is absent.
  EXPECT_FALSE(s->theme);
  EXPECT_FALSE(s->layout);
  EXPECT_TRUE(s->disabled_plugins.empty());
  std::string compact = settings_to_compact_json(*s);
  // The comma in the searched text makes sure that the number ends there, so 14.05 would not pass.
  EXPECT_NE(compact.find(R"("game_font_size":14.0,)"), std::string::npos) << compact;
  EXPECT_NE(compact.find(R"("ui_scale":14.5,)"), std::string::npos) << compact;
  // Sorted keys at every depth, the last of a repeated key, a big integer as a double.
  EXPECT_NE(compact.find(R"("keybindings":{"a":{"x":1.8446744073709552e19,"y":-2},"b":true})"),
            std::string::npos)
      << compact;
}

TEST(AppSettingsTest, TextErrorsCarryThePositionAndStrictness) {
  Result<AppSettings> missing = parse_settings_json("{\n  \"inter_command_delay_ms\": 0\n}\n");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "missing field `speedwalk_delay_ms` at line 3 column 1");
  Result<AppSettings> scalar = parse_settings_json("7");
  ASSERT_FALSE(scalar.ok());
  EXPECT_EQ(scalar.error(), "invalid type: integer `7`, expected struct AppSettings at line 1 column 1");

  // In turn: a byte order mark, text after the record, a comma before the closing brace, and an
  // empty text. Blanks and line breaks after the record are accepted, as the last check shows.
  const char* refused[] = {
      "\xef\xbb\xbf{\"inter_command_delay_ms\":0,\"speedwalk_delay_ms\":1}",
      "{\"inter_command_delay_ms\":0,\"speedwalk_delay_ms\":1} x",
      "{\"inter_command_delay_ms\":0,\"speedwalk_delay_ms\":1,}",
      "",
  };
  for (const char* text : refused) EXPECT_FALSE(parse_settings_json(text).ok()) << text;
  EXPECT_TRUE(parse_settings_json("{\"inter_command_delay_ms\":0,\"speedwalk_delay_ms\":1}\n \r\n").ok());
}

TEST(AppSettingsTest, NestingLimitCountsTheRecordAsTheFirstLevel) {
  auto nested = [](int levels_inside_layout) {
    // The parentheses matter: with braces, the count and the bracket would be taken as a list of
    // two characters.
    std::string open(levels_inside_layout, '['), close(levels_inside_layout, ']');
    return R"({"inter_command_delay_ms":0,"speedwalk_delay_ms":1,"layout":)" + open + close + "}";
  };
  // 126 arrays plus the record around them make 127 levels, the most that is accepted; one more is
  // refused.
  EXPECT_TRUE(parse_settings_json(nested(126)).ok());
  EXPECT_FALSE(parse_settings_json(nested(127)).ok());
}

TEST(AppSettingsFileTest, LoadGivesDefaultsForMissingOrUnusableFiles) {
  ScratchDir dir;
  // No file yet, which is the normal state on a first start and gives plain defaults.
  EXPECT_EQ(load_settings(dir.path()), AppSettings{});
  EXPECT_FALSE(fs::exists(dir / "settings.json"));  // loading creates nothing

  // Each text fails in its own way: a missing delay, a floating point delay, a byte order mark,
  // and a byte that is not valid UTF-8.
  const char* unusable[] = {
      "{\"inter_command_delay_ms\":0,\"theme\":\"x\",\"layout\":{\"zones\":1}}",
      "{\"inter_command_delay_ms\":0,\"speedwalk_delay_ms\":150.0}",
      "\xef\xbb\xbf{\"inter_command_delay_ms\":0,\"speedwalk_delay_ms\":1}",
      "{\"inter_command_delay_ms\":0,\"speedwalk_delay_ms\":1,\"theme\":\"caf\xe9\"}",
  };
  for (const char* text : unusable) {
    ASSERT_TRUE(write_file_atomically(dir / "settings.json", text).ok());
    // Nothing is taken over from a file that fails: the first text has a valid theme, but the
    // result must still equal the defaults.
    EXPECT_EQ(load_settings(dir.path()), AppSettings{}) << text;
    // Loading must leave the file exactly as found, so that a later write can still put it aside.
    EXPECT_EQ(*read_file_bytes(dir / "settings.json"), text);
  }
  ASSERT_TRUE(write_file_atomically(dir / "settings.json", R"({"inter_command_delay_ms":7,"speedwalk_delay_ms":9})").ok());
  AppSettings expected;
  expected.inter_command_delay_ms = 7;
  expected.speedwalk_delay_ms = 9;
  EXPECT_EQ(load_settings(dir.path()), expected);
}

TEST(AppSettingsFileTest, WriteRecreatesFoldersAndKeepsAnUnusableFileAside) {
  ScratchDir dir;
  // The parent folder does not exist either, so the write has to create the whole path, together
  // with the two subfolders checked below.
  fs::path data = dir / "gone" / "com.zirovirevivi.korvath";
  ASSERT_TRUE(write_settings_file(data, sample_record()).ok());
  EXPECT_TRUE(fs::is_directory(data / "profiles"));
  EXPECT_TRUE(fs::is_directory(data / "plugins"));
  EXPECT_EQ(*read_file_bytes(data / "settings.json"), kSampleFile);
  EXPECT_FALSE(fs::exists(data / "settings.json.invalid"));  // a usable file is simply replaced

  const std::string broken = "{\"theme\": \"hand edited\", oops";
  ASSERT_TRUE(write_file_atomically(data / "settings.json", broken).ok());
  ASSERT_TRUE(write_settings_file(data, AppSettings{}).ok());
  // The old bytes must survive unchanged under the new name, since this may be the only copy of
  // what a user typed.
  EXPECT_EQ(*read_file_bytes(data / "settings.json.invalid"), broken);
  EXPECT_EQ(load_settings(data), AppSettings{});
  // The second write finds a usable file and keeps the backup as it was.
  ASSERT_TRUE(write_settings_file(data, sample_record()).ok());
  EXPECT_EQ(*read_file_bytes(data / "settings.json.invalid"), broken);

  // A later unusable file is kept beside the earlier ones, never over them.
  for (std::string_view later : {"not json at all", "{\"theme\": 3}"}) {
    // The second text is valid JSON but no valid record, and it is kept as well: what counts is
    // whether settings can be read from it. As the plain name is already taken, the two go to -2
    // and -3 in order.
    ASSERT_TRUE(write_file_atomically(data / "settings.json", later).ok());
    ASSERT_TRUE(write_settings_file(data, sample_record()).ok());
  }
  EXPECT_EQ(*read_file_bytes(data / "settings.json.invalid"), broken);
  EXPECT_EQ(*read_file_bytes(data / "settings.json.invalid-2"), "not json at all");
  EXPECT_EQ(*read_file_bytes(data / "settings.json.invalid-3"), "{\"theme\": 3}");
  EXPECT_EQ(*read_file_bytes(data / "settings.json"), kSampleFile);
}

TEST(AppSettingsFileTest, WriteFailuresNameTheirStep) {
  ScratchDir dir;
  ASSERT_TRUE(write_file_atomically(dir / "file", "x").ok());
  // The data folder is a regular file here, so creating a folder below it fails before
  // settings.json is touched.
  Status folders = write_settings_file(dir / "file", AppSettings{});
  ASSERT_FALSE(folders.ok());
  EXPECT_EQ(folders.error(), "Failed to create profiles directory: Not a directory");

  // A folder that is not empty stands where the file should go. The subfolders can be created, so
  // it is the write itself that fails.
  fs::create_directories(dir / "data" / "settings.json" / "x");
  Status file = write_settings_file(dir / "data", AppSettings{});
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error(), "Failed to write settings: Is a directory");
}

}  // namespace
}  // namespace korvath
