/*
 * Drives the settings and profile commands by name, with JSON arguments, and checks the answer,
 * the application state and the files together. The fixture builds a harness over a fresh scratch
 * data folder, and both the commands and the direct file functions look at that same folder. The
 * recurring question is what holds after a failure: a failed save leaves the record in memory as
 * it was, while a profile load stands even if remembering it on disk fails. Write failures are
 * provoked by putting a non-empty folder where a file should go.
 */
#include "app/settings_commands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/command_harness.h"
#include "app/profile.h"
#include "base/atomic_file.h"
#include "base/read_file.h"
#include "json/writer.h"
#include "support/scratch_dir.h"
#include "support/test_runtime.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::CommandHarness;
using testing::ScratchDir;

constexpr std::string_view kIdA = "00000000-0000-0000-0000-00000000000a";
constexpr std::string_view kIdB = "00000000-0000-0000-0000-00000000000b";

// Matches the writer's compact output member for member, so the same text serves as a command
// argument and as the expected answer. The id and name are pasted in unescaped and must not
// contain quotes or backslashes.
std::string profile_object(std::string_view id, std::string_view name, int delay = 0) {
  return R"({"id":")" + std::string(id) + R"(","name":")" + std::string(name) +
         R"(","host":"mud.example","port":4000,"auto_connect":false,"auto_login":false,)"
         R"("character_name":null,"default_layout_id":null,"inter_command_delay_ms":)" +
         std::to_string(delay) + R"(,"triggers":[],"aliases":[],"timers":[],"vitals_triggers":[]})";
}

std::string id_args(std::string_view id) { return R"({"id":")" + std::string(id) + "\"}"; }

CommandRegistry settings_registry() {
  CommandRegistry registry;
  add_settings_commands(registry);
  return registry;
}

// Each test gets its own state and folder, so nothing saved in one is seen by the next.
class SettingsCommandsTest : public ::testing::Test {
 protected:
  SettingsCommandsTest() : harness_(settings_registry(), initial_state()) {}

  // Runs while harness_ is being constructed and reads data_, so data_ must already be initialized
  // by then.
  AppState initial_state() {
    AppState state(test::test_runtime().executor());
    state.data_dir = data_;
    return state;
  }

  void put(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(write_file_atomically(path, bytes).ok());
  }
  // Expects success, which the command answers with a JSON null. A failed ASSERT ends only this
  // helper, not the test that called it.
  void save(std::string_view profile_json) {
    Answer a = harness_.call("save_profile", R"({"profile":)" + std::string(profile_json) + "}");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, "null");
  }
  // Returns a copy of the name, so nothing refers to the state once the callback has ended. An
  // empty result means that no profile is loaded.
  std::optional<std::string> loaded_name() {
    return harness_.with_state([](AppState& s) -> std::optional<std::string> {
      if (!s.current_profile) return std::nullopt;
      return s.current_profile->name;
    });
  }
  std::string settings() { return harness_.call("get_settings").json; }

  // The order of these three matters: the path is built from the scratch folder, and the harness
  // constructor reads the path through initial_state().
  ScratchDir dir_;
  fs::path data_ = dir_ / "data";
  CommandHarness harness_;
};

TEST_F(SettingsCommandsTest, SaveSettingsWritesTheFileThenReplacesTheRecordInForce) {
  AppSettings defaults;
  // Without a file the defaults are in force, and asking for them does not create one.
  EXPECT_EQ(settings(), settings_to_compact_json(defaults));
  EXPECT_FALSE(fs::exists(data_ / "settings.json"));

  // The input differs from the normal form on purpose. The answer shows the unknown line_height
  // gone, the id in lower case without braces, the layout keys in sorted order, and 14 written as
  // 14.0.
  Answer saved = harness_.call(
      "save_settings",
      R"({"newSettings":{"inter_command_delay_ms":1,"speedwalk_delay_ms":90,"line_height":1.4,)"
      R"("game_font_size":14,"layout":{"zones":[],"floating":{}},"last_profile_id":"{00000000-0000-0000-0000-00000000000A}"}})");
  ASSERT_TRUE(saved.ok) << saved.json;
  EXPECT_EQ(saved.json, "null");
  std::string answered = settings();
  EXPECT_EQ(answered.find("line_height"), std::string::npos);
  EXPECT_NE(answered.find(R"("last_profile_id":"00000000-0000-0000-0000-00000000000a")"), std::string::npos);
  EXPECT_NE(answered.find(R"("layout":{"floating":{},"zones":[]})"), std::string::npos) << answered;
  EXPECT_NE(answered.find(R"("game_font_size":14.0)"), std::string::npos);
  // The file is read back separately, which proves that disk and memory hold the same record.
  EXPECT_EQ(settings_to_compact_json(load_settings(data_)), answered);

  // A null last_profile_id clears it in memory and in the file.
  ASSERT_TRUE(harness_.call("save_settings", R"({"newSettings":[null,1,90]})").ok);
  EXPECT_NE(settings().find(R"("last_profile_id":null)"), std::string::npos);
  EXPECT_FALSE(load_settings(data_).last_profile_id);
}

TEST_F(SettingsCommandsTest, SaveSettingsFailuresLeaveTheRecordInForce) {
  // Puts values that differ from the defaults in force, so that a fall-back to defaults would show
  // up in the last comparison.
  ASSERT_TRUE(harness_.call("save_settings", R"({"newSettings":{"inter_command_delay_ms":1,"speedwalk_delay_ms":90}})").ok);
  std::string before = settings();

  // A number with a fraction part is refused for an integer member even when the fraction is zero.
  Answer decode = harness_.call("save_settings", R"({"newSettings":{"inter_command_delay_ms":1,"speedwalk_delay_ms":150.0}})");
  EXPECT_FALSE(decode.ok);
  EXPECT_EQ(decode.json, json::quote("invalid args `newSettings` for command `save_settings`: invalid type: "
                                     "floating point `150.0`, expected u64"));
  Answer no_list = harness_.call(
      "save_settings", R"({"newSettings":{"inter_command_delay_ms":1,"speedwalk_delay_ms":1,"disabled_plugins":null}})");
  EXPECT_FALSE(no_list.ok);

  // The rename onto a non-empty folder fails. Since the old settings are still answered
  // afterwards, the record in memory is replaced only once the write has succeeded.
  fs::remove(data_ / "settings.json");
  fs::create_directories(data_ / "settings.json" / "blocker");
  Answer write = harness_.call("save_settings", R"({"newSettings":{"inter_command_delay_ms":2,"speedwalk_delay_ms":2}})");
  EXPECT_FALSE(write.ok);
  EXPECT_EQ(write.json, json::quote("Failed to write settings: Is a directory"));
  EXPECT_EQ(settings(), before);
}

TEST_F(SettingsCommandsTest, UnusableSettingsFileIsKeptBesideTheFirstWrite) {
  put(data_ / "settings.json", R"({"theme":"mine","inter_command_delay_ms":0})");  // lacks speedwalk_delay_ms
  ASSERT_TRUE(harness_.call("save_settings", R"({"newSettings":[null,0,150]})").ok);
  // The old bytes are kept unchanged under a second name, so hand-made content such as the theme
  // isn't lost to the new file. The values saved above, 0 and 150, are the defaults, hence the
  // comparison that follows.
  EXPECT_EQ(*read_file_bytes(data_ / "settings.json.invalid"), R"({"theme":"mine","inter_command_delay_ms":0})");
  EXPECT_EQ(load_settings(data_), AppSettings{});
}

TEST_F(SettingsCommandsTest, ProfilesAreSavedListedReadAndDeleted) {
  EXPECT_EQ(harness_.call("get_profiles").json, "[]");
  save(profile_object(kIdA, "Alpha"));
  save(profile_object(kIdB, "Beta"));
  put(data_ / "profiles" / "junk.json", "{");

  Answer listed = harness_.call("get_profiles");
  ASSERT_TRUE(listed.ok);
  // The command passes over the broken file and keeps the order of the direct listing.
  EXPECT_EQ(listed.json, profile_summaries_to_json(*list_profile_summaries(data_)));
  EXPECT_NE(listed.json.find(R"({"id":"00000000-0000-0000-0000-00000000000a","name":"Alpha","host":"mud.example","port":4000})"),
            std::string::npos);

  // The id is given without hyphens and in upper case, and still finds the stored profile.
  Answer got = harness_.call("get_profile", id_args("0000000000000000000000000000000B"));
  ASSERT_TRUE(got.ok) << got.json;
  EXPECT_EQ(got.json, profile_object(kIdB, "Beta"));
  EXPECT_FALSE(loaded_name());  // reading loads nothing

  EXPECT_EQ(harness_.call("delete_profile", id_args(kIdB)).json, "null");
  EXPECT_EQ(harness_.call("delete_profile", id_args(kIdB)).json, json::quote("Profile not found"));
  EXPECT_EQ(harness_.call("get_profile", id_args(kIdB)).json,
            json::quote("Failed to read profile: No such file or directory"));
  EXPECT_EQ(harness_.call("get_profile", "{}").json,
            json::quote("invalid args `id` for command `get_profile`: command get_profile missing required key id"));
  // A record that can't be decoded is reported as a bad argument, before any file is touched.
  Answer bad_record = harness_.call("save_profile", R"({"profile":{"id":"00000000-0000-0000-0000-00000000000a"}})");
  EXPECT_EQ(bad_record.json,
            json::quote("invalid args `profile` for command `save_profile`: missing field `name`"));
}

TEST_F(SettingsCommandsTest, LoadProfileMakesItCurrentAndRemembersIt) {
  save(profile_object(kIdA, "Alpha"));
  save(profile_object(kIdB, "Beta"));
  Answer loaded = harness_.call("load_profile", id_args(kIdA));
  ASSERT_TRUE(loaded.ok) << loaded.json;
  EXPECT_EQ(loaded.json, profile_object(kIdA, "Alpha"));
  EXPECT_EQ(loaded_name(), "Alpha");
  // Read from the file and not from the state: loading writes the remembered id to disk as well.
  EXPECT_EQ(load_settings(data_).last_profile_id->to_string(), kIdA);

  // Saving another profile leaves the loaded one; saving the loaded one replaces it.
  save(profile_object(kIdB, "Beta 2"));
  EXPECT_EQ(loaded_name(), "Alpha");
  // The changed delay, checked below, shows that the whole record is replaced and not just its
  // name.
  save(profile_object(kIdA, "Alpha 2", 40));
  EXPECT_EQ(loaded_name(), "Alpha 2");
  EXPECT_EQ(harness_.with_state([](AppState& s) { return s.current_profile->inter_command_delay_ms; }), 40u);

  // A failed load and a delete of the loaded profile leave it loaded.
  Answer missing = harness_.call("load_profile", id_args("00000000-0000-0000-0000-0000000000ff"));
  EXPECT_EQ(missing.json, json::quote("Failed to read profile: No such file or directory"));
  EXPECT_EQ(harness_.call("delete_profile", id_args(kIdA)).json, "null");
  EXPECT_EQ(loaded_name(), "Alpha 2");
  // The remembered id goes on naming the profile although its file is now deleted.
  EXPECT_NE(settings().find(std::string(R"("last_profile_id":")") + std::string(kIdA)), std::string::npos);
  EXPECT_FALSE(harness_.call("load_profile", id_args("not-a-uuid")).ok);
}

TEST_F(SettingsCommandsTest, LoadProfileStandsWhenTheSettingsFileCannotBeWritten) {
  save(profile_object(kIdA, "Alpha"));
  // The file's inner id differs from its name: the inner one is what counts.
  put(data_ / "profiles" / (std::string(kIdB) + ".json"), profile_object("00000000-0000-0000-0000-0000000000cc", "Gamma"));
  // Blocks the settings file, so the remembered id can be kept in memory only; the load still
  // answers success.
  fs::create_directories(data_ / "settings.json" / "blocker");
  Answer loaded = harness_.call("load_profile", id_args(kIdB));
  ASSERT_TRUE(loaded.ok) << loaded.json;
  EXPECT_EQ(loaded_name(), "Gamma");
  EXPECT_NE(settings().find(R"("last_profile_id":"00000000-0000-0000-0000-0000000000cc")"), std::string::npos);
}

TEST_F(SettingsCommandsTest, SaveProfileFailureChangesNothing) {
  save(profile_object(kIdA, "Alpha"));
  ASSERT_TRUE(harness_.call("load_profile", id_args(kIdA)).ok);
  fs::remove(data_ / "profiles" / (std::string(kIdA) + ".json"));
  fs::create_directories(data_ / "profiles" / (std::string(kIdA) + ".json") / "blocker");
  // The id is that of the loaded profile, so a successful save would have renamed it in memory.
  // The name staying Alpha shows that the file is written first.
  Answer failed = harness_.call("save_profile", R"({"profile":)" + profile_object(kIdA, "Renamed") + "}");
  EXPECT_EQ(failed.json, json::quote("Failed to write profile: Is a directory"));
  EXPECT_EQ(loaded_name(), "Alpha");
}

}  // namespace
}  // namespace korvath
