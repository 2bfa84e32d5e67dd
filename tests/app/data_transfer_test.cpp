#include "app/data_transfer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "app/command_harness.h"
#include "base/atomic_file.h"
#include "base/product.h"
#include "base/read_file.h"
#include "base/zip.h"
#include "json/writer.h"
#include "support/fixed_paths.h"
#include "support/scratch_dir.h"
#include "support/test_runtime.h"
#include "support/zip_fixture.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::Answer;
using testing::CommandHarness;
using testing::RawZipEntry;
using testing::ScratchDir;
using testing::ZipMethod;

constexpr std::string_view kSettingsText = R"({"inter_command_delay_ms":5,"speedwalk_delay_ms":75})";
constexpr std::string_view kImportedSettingsText = R"({"inter_command_delay_ms":0,"speedwalk_delay_ms":300})";

void put(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(write_file_atomically(path, bytes).ok());
}

std::string contents(const fs::path& path) {
  Result<std::string> bytes = read_file_bytes(path);
  return bytes.ok() ? *bytes : "<" + bytes.error() + ">";
}

std::vector<std::pair<std::string, std::string>> zip_entries(const fs::path& zip) {
  std::vector<std::pair<std::string, std::string>> out;
  Result<ZipReader> reader = ZipReader::open(*read_file_bytes(zip));
  EXPECT_TRUE(reader.ok());
  if (!reader.ok()) return out;
  for (;;) {
    Result<std::optional<std::string>> name = reader->next_entry();
    EXPECT_TRUE(name.ok());
    if (!name.ok() || !*name) return out;
    out.emplace_back(**name, *reader->read_data());
  }
}

CommandRegistry transfer_registry() {
  CommandRegistry registry;
  add_data_transfer_commands(registry);
  return registry;
}

class DataTransferTest : public ::testing::Test {
 protected:
  DataTransferTest() : harness_(transfer_registry(), initial_state()) {}

  AppState initial_state() {
    AppState state(test::test_runtime().executor());
    state.data_dir = data_;
    state.app_settings.speedwalk_delay_ms = 75;
    return state;
  }

  // A data folder with every kind of exported file and things that stay out.
  void fill_data_folder() {
    put(data_ / "settings.json", kSettingsText);
    put(data_ / "profiles" / "p1.json", "profile one");
    put(data_ / "profiles" / "p2.json", "profile two");
    put(data_ / "plugins" / "mapper" / "storage.json", "{\"zoom\":2}");
    put(data_ / "plugins" / "mapper" / "manifest.json", "{}");
    put(data_ / "plugins" / "nostore" / "main.js", "x");
    put(data_ / "plugins" / "loose.json", "x");
    put(data_ / "credentials.enc", "secret");
  }

  Answer import(const fs::path& zip) { return harness_.call("import_settings", args("zipPath", zip.string())); }
  static std::string args(std::string_view key, std::string_view value) {
    return "{\"" + std::string(key) + "\":" + json::quote(value) + "}";
  }
  static std::string imported(int n) {
    return json::quote(std::to_string(n) + " files imported. Restart Korvath to apply changes.");
  }
  uint64_t speedwalk_in_force() {
    return harness_.with_state([](AppState& s) { return s.app_settings.speedwalk_delay_ms; });
  }

  ScratchDir dir_;
  fs::path data_ = dir_ / "data";
  CommandHarness harness_;
};

TEST_F(DataTransferTest, ExportWritesSettingsProfilesAndStorageOnlyThenImportRestoresThem) {
  fill_data_folder();
  fs::path zip = dir_ / "backup.zip";
  Answer exported = harness_.call("export_settings", args("destPath", zip.string()));
  ASSERT_TRUE(exported.ok) << exported.json;
  EXPECT_EQ(exported.json, json::quote(zip.string()));

  auto entries = zip_entries(zip);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"settings.json", std::string(kSettingsText)}));
  std::vector<std::string> profiles = {entries[1].first, entries[2].first};
  std::sort(profiles.begin(), profiles.end());
  EXPECT_THAT(profiles, ElementsAre("profiles/p1.json", "profiles/p2.json"));
  EXPECT_EQ(entries[3], (std::pair<std::string, std::string>{"plugins/mapper/storage.json", "{\"zoom\":2}"}));

  // Round trip into an emptied data folder.
  fs::remove_all(data_);
  Answer answer = import(zip);
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, imported(4));
  EXPECT_EQ(contents(data_ / "settings.json"), kSettingsText);
  EXPECT_EQ(contents(data_ / "profiles" / "p2.json"), "profile two");
  EXPECT_EQ(contents(data_ / "plugins" / "mapper" / "storage.json"), "{\"zoom\":2}");
  EXPECT_FALSE(fs::exists(data_ / "credentials.enc"));
}

TEST_F(DataTransferTest, ExportOfAnEmptyDataFolderIsAValidArchive) {
  fs::path zip = dir_ / "empty.zip";
  ASSERT_TRUE(harness_.call("export_settings", args("destPath", zip.string())).ok);
  EXPECT_TRUE(zip_entries(zip).empty());
  EXPECT_EQ(import(zip).json, imported(0));
}

TEST_F(DataTransferTest, FailedExportLeavesNothingAndNeverTruncatesAnOldArchive) {
  fill_data_folder();
  // A profile file whose reading fails (this process's own memory at address 0).
  fs::create_symlink("/proc/self/mem", data_ / "profiles" / "broken.json");
  fs::path zip = dir_ / "old.zip";
  put(zip, "previous archive");
  Answer answer = harness_.call("export_settings", args("destPath", zip.string()));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, json::quote("Failed to read profiles/broken.json: Input/output error"));
  EXPECT_EQ(contents(zip), "previous archive");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("data", "old.zip"));
}

TEST_F(DataTransferTest, ExportFailureTexts) {
  fs::create_directories(dir_ / "a-folder");
  struct Case {
    std::string dest;
    std::string error;
  };
  const Case cases[] = {
      {(dir_ / "missing" / "x.zip").string(), "Failed to create export file: No such file or directory"},
      {(dir_ / "a-folder").string(), "Failed to create export file: Is a directory"},
      {(dir_ / "x\n.zip").string(), "Failed to create export file: Invalid argument"},
  };
  for (const Case& c : cases) {
    Answer answer = harness_.call("export_settings", args("destPath", c.dest));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, json::quote(c.error));
  }
  put(data_ / "settings.json" / "inside", "x");  // a folder where the settings file belongs
  Answer answer = harness_.call("export_settings", args("destPath", (dir_ / "y.zip").string()));
  EXPECT_EQ(answer.json, json::quote("Failed to read settings.json: Is a directory"));
  EXPECT_FALSE(fs::exists(dir_ / "y.zip"));
}

TEST_F(DataTransferTest, ImportAcceptsOnlyItsNamesAndStaysInsideTheDataFolder) {
  fs::path zip = dir_ / "in.zip";
  put(zip, testing::build_zip({
               {"Settings.json", "no"},
               {"config/settings.json", "no"},
               {"plugins/a/data.json", "no"},
               {"readme.txt", "no"},
               {"profiles/../../escaped.json", "no"},
               {"profiles/..\\..\\escaped2.json", "no"},
               {"profiles/a/b.json", "nested"},
               {"profiles/twice.json", "first"},
               {"profiles/twice.json", "second"},
               {"plugins/p/storage.json", "store"},
           }));
  Answer answer = import(zip);
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, imported(4));
  EXPECT_EQ(contents(data_ / "profiles" / "a" / "b.json"), "nested");
  EXPECT_EQ(contents(data_ / "profiles" / "twice.json"), "second");
  EXPECT_EQ(contents(data_ / "plugins" / "p" / "storage.json"), "store");
  EXPECT_FALSE(fs::exists(dir_ / "escaped.json"));
  EXPECT_FALSE(fs::exists(data_ / "Settings.json"));
  EXPECT_FALSE(fs::exists(data_ / "readme.txt"));
  EXPECT_FALSE(fs::exists(data_ / "plugins" / "a"));
}

TEST_F(DataTransferTest, ImportReadsZstdAndBzip2Entries) {
  fs::path zip = dir_ / "methods.zip";
  put(zip, testing::build_zip({{"profiles/z.json", "zstd profile", ZipMethod::Zstd},
                               {"profiles/b.json", "bzip2 profile", ZipMethod::Bzip2}}));
  EXPECT_EQ(import(zip).json, imported(2));
  EXPECT_EQ(contents(data_ / "profiles" / "z.json"), "zstd profile");
  EXPECT_EQ(contents(data_ / "profiles" / "b.json"), "bzip2 profile");
}

TEST_F(DataTransferTest, DamagedOrRefusedEntriesFailTheImportBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    RawZipEntry bad;
    const char* error_prefix;
  };
  const Case cases[] = {
      {"checksum", {"profiles/good.json", "damaged!", ZipMethod::Stored, false, true},
       "Failed to write profiles/good.json: ZIP bad CRC"},
      {"encrypted", {"profiles/good.json", "secret", ZipMethod::Stored, true, false},
       "Zip entry error: encrypted entries are not supported"},
      {"unsupported method", {"profiles/good.json", "wv", ZipMethod::WavPack},
       "Zip entry error: Unsupported ZIP compression method"},
      {"a folder", {"profiles/", ""}, "Failed to create profiles/: Is a directory"},
      {"a file where a folder is", {"profiles/folder.json", "x"}, "Failed to create profiles/folder.json: Is a directory"},
  };
  fs::create_directories(data_ / "profiles" / "folder.json");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(data_ / "profiles" / "good.json", "good");
    fs::path zip = dir_ / "bad.zip";
    put(zip, testing::build_zip({{"profiles/first.json", "first"}, c.bad}));
    Answer answer = import(zip);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json.rfind("\"" + std::string(c.error_prefix), 0), 0u) << answer.json;
    EXPECT_EQ(contents(data_ / "profiles" / "good.json"), "good");
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(data_ / "profiles")) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"folder.json", "good.json"}));
  }
}

// Writes a deflate archive whose entries are runs of zeros of the given sizes.
void put_zero_zip(const fs::path& path, const std::vector<std::pair<std::string, uint64_t>>& entries) {
  Result<AtomicFile> file = AtomicFile::create(path);
  ASSERT_TRUE(file.ok());
  Result<ZipWriter> zip = ZipWriter::to_fd(file->fd());
  ASSERT_TRUE(zip.ok());
  const std::string chunk(1024 * 1024, '\0');
  for (const auto& [name, size] : entries) {
    ASSERT_TRUE(zip->begin_entry(name, size).ok());
    for (uint64_t left = size; left > 0; left -= std::min<uint64_t>(left, chunk.size())) {
      ASSERT_TRUE(zip->write_data(std::string_view(chunk).substr(0, std::min<uint64_t>(left, chunk.size()))).ok());
    }
  }
  ASSERT_TRUE(zip->finish().ok());
  ASSERT_TRUE(file->commit().ok());
}

TEST_F(DataTransferTest, ArchivesPastTheUnpackCapsAreRefusedWithNothingWritten) {
  const ZipLimits caps = kImportLimits;
  constexpr uint64_t kMiB = 1024 * 1024;
  ASSERT_EQ(caps.max_entry_bytes, 64 * kMiB);
  ASSERT_EQ(caps.max_total_bytes, 256 * kMiB);
  ASSERT_EQ(caps.max_entries, 10'000u);
  put(data_ / "settings.json", kSettingsText);
  const std::pair<std::string, uint64_t> first{"profiles/first.json", 10};

  fs::path oversize = dir_ / "oversize.zip";
  put_zero_zip(oversize, {first, {"settings.json", caps.max_entry_bytes + 1}});
  // Five entries, each within the entry cap, that together unpack past the archive's.
  fs::path bomb = dir_ / "bomb.zip";
  std::vector<std::pair<std::string, uint64_t>> bomb_entries = {first};
  for (int i = 0; i < 5; ++i) bomb_entries.emplace_back("profiles/bomb-" + std::to_string(i) + ".json", 60 * kMiB);
  put_zero_zip(bomb, bomb_entries);
  EXPECT_LT(fs::file_size(oversize) + fs::file_size(bomb), kMiB);
  // Entries that are skipped count too.
  fs::path crowded = dir_ / "crowded.zip";
  std::vector<RawZipEntry> crowd = {{first.first, "x"}};
  for (size_t i = 0; i < caps.max_entries; ++i) crowd.push_back({"skipped-" + std::to_string(i) + ".txt", ""});
  put(crowded, testing::build_zip(crowd));
  fs::path huge = dir_ / "huge.zip";
  put(huge, "");
  fs::resize_file(huge, caps.max_total_bytes + 1);  // sparse: no disk space used

  const struct {
    fs::path zip;
    std::string error;
  } cases[] = {
      {oversize, "Zip entry error: settings.json unpacks to more than 64 MiB"},
      {bomb, "Zip entry error: the archive unpacks to more than 256 MiB"},
      {crowded, "Zip entry error: the archive holds more than 10000 entries"},
      {huge, "Failed to open import file: the archive is larger than 256 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zip.filename().string());
    Answer answer = import(c.zip);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, json::quote(c.error));
    EXPECT_EQ(contents(data_ / "settings.json"), kSettingsText);
    EXPECT_FALSE(fs::exists(data_ / "profiles" / "first.json"));
    EXPECT_EQ(speedwalk_in_force(), 75u);
  }
}

TEST_F(DataTransferTest, ImportOpenFailures) {
  put(dir_ / "text.zip", "this is no archive");
  EXPECT_EQ(import(dir_ / "absent.zip").json, json::quote("Failed to open import file: No such file or directory"));
  EXPECT_EQ(import(dir_ / "text.zip").json, json::quote("Invalid zip file: Unrecognized archive format"));
}

TEST_F(DataTransferTest, ImportedSettingsAreTheSettingsInForce) {
  fs::path zip = dir_ / "settings.zip";
  put(zip, testing::build_zip({{"settings.json", std::string(kImportedSettingsText)}}));
  ASSERT_EQ(speedwalk_in_force(), 75u);
  EXPECT_EQ(import(zip).json, imported(1));
  EXPECT_EQ(speedwalk_in_force(), 300u);
  // A later settings write keeps what was imported.
  Status written = harness_.with_state([](AppState& s) { return write_settings_file(s.data_dir, s.app_settings); });
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(load_settings(data_).speedwalk_delay_ms, 300u);
}

// ---- wipe ----

class FakeRestarter : public Restarter {
 public:
  // The real restart never returns; the fake leaves by throwing.
  [[noreturn]] void restart() override {
    ++restarts;
    throw std::runtime_error("restarted");
  }
  int restarts = 0;
};

bool is_empty_folder(const fs::path& p) { return fs::is_directory(p) && fs::is_empty(p); }

TEST(WipeTest, EmptiesEachFolderOnceRemovesLinksAndRestarts) {
  ScratchDir dir;
  const std::string id(kAppIdentifier);
  auto paths = std::make_shared<testing::FixedPaths>();
  paths->data = dir / "share" / id;
  paths->config = dir / "config" / id;
  paths->local = dir / "share" / id;  // the same folder as data
  paths->cache = dir / "cache" / id;
  put(*paths->data / "settings.json", "{}");
  put(*paths->data / "profiles" / "p.json", "{}");
  put(*paths->config / "window.json", "{}");
  put(dir / "outside" / "keep.txt", "mine");
  fs::create_directory_symlink(dir / "outside", *paths->data / "link-to-outside");
  fs::create_symlink(dir / "outside" / "keep.txt", *paths->data / "file-link");

  auto restarter = std::make_shared<FakeRestarter>();
  AppState state(test::test_runtime().executor());
  state.data_dir = *paths->data;
  CommandHarness harness(transfer_registry(), std::move(state), AppHandle{nullptr, nullptr, paths, nullptr, restarter, nullptr});
  Answer answer = harness.call("wipe_all_local_data");
  EXPECT_EQ(answer.json, json::quote("restarted"));  // the fake's way out
  EXPECT_EQ(restarter->restarts, 1);
  EXPECT_TRUE(is_empty_folder(*paths->data));
  EXPECT_TRUE(is_empty_folder(*paths->config));
  EXPECT_FALSE(fs::exists(*paths->cache));  // a missing folder is passed over
  EXPECT_EQ(contents(dir / "outside" / "keep.txt"), "mine");
}

TEST(WipeTest, RefusesFoldersThatAreNotTheApplicationsOwn) {
  ScratchDir dir;
  const std::string id(kAppIdentifier);
  testing::FixedPaths paths;
  paths.data = dir / "not-the-app";
  paths.config = dir / "link" / id;  // a link with the right name to a folder without it
  paths.cache = dir / "home" / id;   // the home folder itself
  put(*paths.data / "precious.txt", "x");
  put(dir / "elsewhere" / "precious.txt", "x");
  fs::create_directories(dir / "link");
  fs::create_directory_symlink(dir / "elsewhere", *paths.config);
  put(*paths.cache / "precious.txt", "x");

  paths.home = *paths.cache;
  std::ostringstream diagnostics;
  empty_local_data_folders(paths, diagnostics);

  EXPECT_TRUE(fs::exists(*paths.data / "precious.txt"));
  EXPECT_TRUE(fs::exists(dir / "elsewhere" / "precious.txt"));
  EXPECT_TRUE(fs::exists(*paths.cache / "precious.txt"));
  EXPECT_EQ(diagnostics.str(),
            "[wipe] refusing to empty " + paths.data->string() + ": not a folder of this application\n" +
                "[wipe] refusing to empty " + paths.config->string() + ": not a folder of this application\n" +
                "[wipe] refusing to empty " + paths.cache->string() + ": not a folder of this application\n");
}

TEST(WipeTest, UnlistableFolderIsReported) {
  ScratchDir dir;
  testing::FixedPaths paths;
  // A file where a folder is expected cannot be listed.
  paths.data = dir / std::string(kAppIdentifier);
  put(*paths.data, "not a folder");
  std::ostringstream diagnostics;
  empty_local_data_folders(paths, diagnostics);
  EXPECT_EQ(diagnostics.str(), "[wipe] read_dir(" + paths.data->string() + ") failed: Not a directory\n");
}

}  // namespace
}  // namespace korvath
