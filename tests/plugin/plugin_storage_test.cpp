// Per-plugin storage: values of every JSON kind round-trip, the file's written
// form, files that cannot be read or parsed are reported and kept (the newest few),
// values too deep to read back are refused, and writes replace the file whole.
#include "plugin/plugin_storage.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/plugin_fixture.h"
#include "support/scratch_dir.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::file_text;
using testing::put_file;
using testing::ScratchDir;

class PluginStorageTest : public ::testing::Test {
 protected:
  PluginStorageTest() { fs::create_directories(data_ / "plugins" / "p"); }
  fs::path storage() const { return data_ / "plugins" / "p" / "storage.json"; }

  ScratchDir data_;
};

TEST_F(PluginStorageTest, EveryKindOfValueReadsBackAsStored) {
  const std::vector<json> values = {
      nullptr, true, false, 0, -7, 18446744073709551615ull, 1.5, "text \"q\" \\ \n é",
      json::array(), json::object(), json::parse(R"([1,[2,{"b":1,"a":2}],null])"),
      json::parse(R"({"z":{"y":1,"x":[true]},"a":"b"})"),
  };
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string key = "k" + std::to_string(i);
    ASSERT_TRUE(write_storage_value(data_.path(), "p", key, values[i]).ok());
  }
  for (size_t i = 0; i < values.size(); ++i) {
    Result<json> read = read_storage_value(data_.path(), "p", "k" + std::to_string(i));
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, values[i]) << i;
  }
  // A stored null keeps its key in the file; an absent key reads as null too.
  EXPECT_NE(file_text(storage()).find("\"k0\": null"), std::string::npos);
  EXPECT_EQ(*read_storage_value(data_.path(), "p", "absent"), nullptr);
  // Keys any text, "/" and ".." included.
  ASSERT_TRUE(write_storage_value(data_.path(), "p", "../x/", 1).ok());
  EXPECT_EQ(*read_storage_value(data_.path(), "p", "../x/"), 1);
}

TEST_F(PluginStorageTest, WritesThePrettyFormWithNestedKeysSorted) {
  ASSERT_TRUE(write_storage_value(data_.path(), "p", "pos", json::parse(R"({"y":2,"x":1,"list":[3,{"b":[],"a":{}}]})")).ok());
  EXPECT_EQ(file_text(storage()),
            "{\n"
            "  \"pos\": {\n"
            "    \"list\": [\n"
            "      3,\n"
            "      {\n"
            "        \"a\": {},\n"
            "        \"b\": []\n"
            "      }\n"
            "    ],\n"
            "    \"x\": 1,\n"
            "    \"y\": 2\n"
            "  }\n"
            "}");
  ASSERT_TRUE(delete_storage_value(data_.path(), "p", "pos").ok());
  EXPECT_EQ(file_text(storage()), "{}");
}

TEST_F(PluginStorageTest, DeleteRewritesAnExistingFileAndCreatesNone) {
  put_file(storage(), R"(  {"b":1,"a":2,"a":3}  )");
  ASSERT_TRUE(delete_storage_value(data_.path(), "p", "absent").ok());
  EXPECT_EQ(file_text(storage()), "{\n  \"a\": 3,\n  \"b\": 1\n}");

  fs::create_directories(data_ / "plugins" / "q");
  ASSERT_TRUE(delete_storage_value(data_.path(), "q", "k").ok());
  EXPECT_FALSE(fs::exists(data_ / "plugins" / "q" / "storage.json"));
}

TEST_F(PluginStorageTest, NoPluginFolderReadsNullAndRefusesToWrite) {
  EXPECT_EQ(*read_storage_value(data_.path(), "none", "k"), nullptr);
  Status written = write_storage_value(data_.path(), "none", "k", 1);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "Failed to write storage: No such file or directory");
  EXPECT_FALSE(fs::exists(data_ / "plugins" / "none"));
}

// A read reports an unparsable file; a write keeps it aside, says so, and starts a
// new store. The newest copy is always "storage.json.invalid"; older ones move on
// to "-2" and "-3", and the oldest beyond those goes, however often it happens.
TEST_F(PluginStorageTest, AnUnparsableFileIsReportedByReadsAndKeptAsideByWrites) {
  struct Case {
    std::string content, fault;
  };
  const std::vector<Case> cases = {
      {"[1,2]", "invalid type: sequence, expected a map at line 1 column 5"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  const fs::path folder = data_ / "plugins" / "p";
  std::vector<std::string> kept;  // newest first
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    for (const bool by_delete : {false, true}) {
      put_file(storage(), c.content);
      Result<json> got = read_storage_value(data_.path(), "p", "a");
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error(), "Failed to parse storage: " + c.fault);
      EXPECT_EQ(file_text(storage()), c.content);

      std::ostringstream said;
      Status written = by_delete ? delete_storage_value(data_.path(), "p", "a", real_plugin_file_ops(), said)
                                 : write_storage_value(data_.path(), "p", "a", 1, real_plugin_file_ops(), said);
      ASSERT_TRUE(written.ok()) << written.error();
      kept.insert(kept.begin(), c.content);
      EXPECT_EQ(said.str(), "[plugin] storage of p did not parse (" + c.fault +
                                "); kept as storage.json.invalid, a new store is written\n");
      EXPECT_EQ(file_text(storage()), by_delete ? "{}" : "{\n  \"a\": 1\n}");
      EXPECT_EQ(*read_storage_value(data_.path(), "p", "a"), by_delete ? json(nullptr) : json(1));
    }
  }
  EXPECT_EQ(file_text(folder / "storage.json.invalid"), kept[0]);
  EXPECT_EQ(file_text(folder / "storage.json.invalid-2"), kept[1]);
  EXPECT_EQ(file_text(folder / "storage.json.invalid-3"), kept[2]);
  EXPECT_EQ(testing::names_in(folder).size(), 4u);
}

// A plugin that keeps bringing a bad store back (an import, an install) never
// fills the disk with copies nor locks its store: every write succeeds and three
// copies stay, also when earlier versions left a hundred numbered ones.
TEST_F(PluginStorageTest, RepeatedBadStoresKeepABoundedNumberOfCopies) {
  const fs::path folder = data_ / "plugins" / "p";
  put_file(folder / "storage.json.invalid", "old");
  for (int n = 2; n <= 100; ++n) put_file(folder / ("storage.json.invalid-" + std::to_string(n)), "old");
  const std::string bad = "[not a store ";
  for (int round = 0; round < 20; ++round) {
    put_file(storage(), bad + std::to_string(round));
    std::ostringstream said;
    Status written = write_storage_value(data_.path(), "p", "k", round, real_plugin_file_ops(), said);
    ASSERT_TRUE(written.ok()) << round << ": " << written.error();
    EXPECT_EQ(*read_storage_value(data_.path(), "p", "k"), json(round));
  }
  EXPECT_EQ(file_text(folder / "storage.json.invalid"), bad + "19");
  EXPECT_EQ(file_text(folder / "storage.json.invalid-2"), bad + "18");
  EXPECT_EQ(file_text(folder / "storage.json.invalid-3"), bad + "17");
  EXPECT_EQ(file_text(folder / "storage.json.invalid-4"), "old");  // left as it was, never added to
  EXPECT_EQ(testing::names_in(folder).size(), 101u);

  ScratchDir fresh;
  fs::create_directories(fresh / "plugins" / "p");
  for (int round = 0; round < 20; ++round) {
    put_file(fresh / "plugins" / "p" / "storage.json", "[");
    std::ostringstream said;
    ASSERT_TRUE(delete_storage_value(fresh.path(), "p", "k", real_plugin_file_ops(), said).ok()) << round;
  }
  EXPECT_EQ(testing::names_in(fresh / "plugins" / "p").size(), 4u);
}

// Bytes that are not UTF-8 are refused by reads as unreadable, and kept aside by writes
// like any other file that is no store.
TEST_F(PluginStorageTest, AFileThatIsNotUtf8IsRefusedByReadsAndKeptAsideByWrites) {
  const std::string latin1 = "{\"a\":\"caf\xE9\"}";
  put_file(storage(), latin1);
  EXPECT_EQ(read_storage_value(data_.path(), "p", "a").error(),
            "Failed to read storage: stream did not contain valid UTF-8");
  EXPECT_EQ(file_text(storage()), latin1);

  std::ostringstream said;
  ASSERT_TRUE(write_storage_value(data_.path(), "p", "a", 1, real_plugin_file_ops(), said).ok());
  EXPECT_EQ(file_text(data_ / "plugins" / "p" / "storage.json.invalid"), latin1);
  EXPECT_EQ(said.str(), "[plugin] storage of p did not parse (stream did not contain valid UTF-8); kept as "
                        "storage.json.invalid, a new store is written\n");
  EXPECT_EQ(*read_storage_value(data_.path(), "p", "a"), json(1));
}

// The reader takes 127 levels in all; the store's own object is the first.
TEST_F(PluginStorageTest, AValueTheStoreCouldNotReadBackIsRefusedAndNothingWritten) {
  auto nested = [](int levels) {
    json value = 1;
    for (int i = 0; i < levels; ++i) value = json::array({value});
    return value;
  };
  ASSERT_TRUE(write_storage_value(data_.path(), "p", "kept", "value").ok());
  const std::string before = file_text(storage());

  Status refused = write_storage_value(data_.path(), "p", "deep", nested(127));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Value is nested too deeply to store: at most 126 levels of lists and objects");
  EXPECT_EQ(file_text(storage()), before);

  ASSERT_TRUE(write_storage_value(data_.path(), "p", "deep", nested(126)).ok());
  EXPECT_EQ(*read_storage_value(data_.path(), "p", "deep"), nested(126));
  EXPECT_EQ(*read_storage_value(data_.path(), "p", "kept"), "value");
}

TEST_F(PluginStorageTest, RefusesIdsOutsideThePluginsFolder) {
  for (const std::string& id : std::vector<std::string>{"", ".", "..", "a/b", "a\\b", "c:", std::string("p\0", 2)}) {
    EXPECT_EQ(read_storage_value(data_.path(), id, "k").error(), "Invalid plugin ID") << id;
    EXPECT_EQ(write_storage_value(data_.path(), id, "k", 1).error(), "Invalid plugin ID") << id;
    EXPECT_EQ(delete_storage_value(data_.path(), id, "k").error(), "Invalid plugin ID") << id;
  }
}

TEST_F(PluginStorageTest, AWriteReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(write_storage_value(data_.path(), "p", "v", "old").ok());
  std::ifstream reader_of_old(storage(), std::ios::binary);  // a reader that opened the old file
  struct stat before {};
  ASSERT_EQ(::stat(storage().c_str(), &before), 0);

  ASSERT_TRUE(write_storage_value(data_.path(), "p", "v", "new").ok());
  struct stat after {};
  ASSERT_EQ(::stat(storage().c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed into place, not rewritten in place
  std::string old_content(std::istreambuf_iterator<char>(reader_of_old), {});
  EXPECT_EQ(old_content, "{\n  \"v\": \"old\"\n}");
  EXPECT_EQ(file_text(storage()), "{\n  \"v\": \"new\"\n}");

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(data_ / "plugins" / "p")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"storage.json"});
}

}  // namespace
}  // namespace korvath
