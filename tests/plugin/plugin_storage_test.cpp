// Per-plugin storage: values of every JSON kind round-trip, the file's written
// form, files that cannot be read or parsed are reported and kept, and writes
// replace the file whole.
#include "plugin/plugin_storage.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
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

TEST_F(PluginStorageTest, AFileThatCannotBeReadOrParsedIsReportedAndKept) {
  struct Case {
    std::string content, error;
  };
  const std::vector<Case> cases = {
      {"[1,2]", "Failed to parse storage: invalid type: sequence, expected a map at line 1 column 5"},
      {"{\"a\":", "Failed to parse storage: EOF while parsing a value at line 1 column 5"},
      {"", "Failed to parse storage: EOF while parsing a value at line 1 column 0"},
      {"{\"a\":\"caf\xE9\"}", "Failed to read storage: stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    put_file(storage(), c.content);
    Result<json> got = read_storage_value(data_.path(), "p", "a");
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), c.error);
    Status set = write_storage_value(data_.path(), "p", "a", 1);
    ASSERT_FALSE(set.ok());
    EXPECT_EQ(set.error(), c.error);
    Status deleted = delete_storage_value(data_.path(), "p", "a");
    ASSERT_FALSE(deleted.ok());
    EXPECT_EQ(deleted.error(), c.error);
    EXPECT_EQ(file_text(storage()), c.content);
  }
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
