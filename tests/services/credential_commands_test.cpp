// The password commands through the dispatcher, on a scratch data folder with
// the key-file keyring (tests never touch the desktop's secret service).
#include "app/credential_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/command_harness.h"
#include "base/atomic_file.h"
#include "base/read_file.h"
#include "services/credential_settings.h"
#include "support/scratch_dir.h"
#include "support/test_runtime.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Answer;
using testing::CommandHarness;
using testing::ScratchDir;

// The keyring maker is passed as a function, so these tests run on the key file in the scratch
// folder in place of the desktop's keyring.
CommandRegistry credential_registry() {
  CommandRegistry registry;
  add_credential_commands(registry, key_file_keyrings);
  return registry;
}

AppState state_for(const fs::path& data_dir) {
  AppState state(test::test_runtime().executor());
  state.data_dir = data_dir;
  return state;
}

// The values are pasted into the JSON unescaped, so a password with quotes or backslashes has to
// be handed in already escaped.
std::string store_args(std::string_view id, std::string_view password) {
  return R"({"profileId":")" + std::string(id) + R"(","password":")" + std::string(password) + "\"}";
}
std::string id_args(std::string_view id) { return R"({"profileId":")" + std::string(id) + "\"}"; }

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // A directory is listed in no particular order, and ElementsAre compares by position, so the
  // names are sorted first.
  std::sort(names.begin(), names.end());
  return names;
}

class CredentialCommandsTest : public ::testing::Test {
 protected:
  // dir_ is declared before harness_ and so exists by the time its path is handed to the state.
  CredentialCommandsTest() : harness_(credential_registry(), state_for(dir_.path())) {}

  // Records a failed command together with its answer but returns it either way, so the caller's
  // own comparison still runs.
  Answer ok(std::string name, const std::string& args) {
    Answer a = harness_.call(std::move(name), args);
    EXPECT_TRUE(a.ok) << a.json;
    return a;
  }

  ScratchDir dir_;
  CommandHarness harness_;
};

TEST_F(CredentialCommandsTest, GetWithoutAnyFileAnswersNullAndWritesNothing) {
  EXPECT_EQ(ok("get_password", id_args("p1")).json, "null");
  // A read must create neither a store nor a key.
  EXPECT_THAT(names_in(dir_.path()), IsEmpty());
}

TEST_F(CredentialCommandsTest, StoreGetReplaceAndDelete) {
  EXPECT_EQ(ok("store_password", store_args("p1", "first")).json, "null");
  EXPECT_EQ(ok("get_password", id_args("p1")).json, "\"first\"");
  // After the C++ escapes the argument holds \"q\", which JSON turns into a password with plain
  // quotes. The answer escapes them again.
  ok("store_password", store_args("p1", "second \\\"q\\\""));
  EXPECT_EQ(ok("get_password", id_args("p1")).json, R"("second \"q\"")");

  ok("store_password", store_args("p2", ""));
  EXPECT_EQ(ok("get_password", id_args("p2")).json, "\"\"") << "an empty password is not null";

  EXPECT_EQ(ok("delete_password", id_args("p1")).json, "null");
  EXPECT_EQ(ok("get_password", id_args("p1")).json, "null");
  EXPECT_EQ(ok("get_password", id_args("p2")).json, "\"\"");
  // Just the store and its key remain, so repeated writes leave no temporary file behind.
  EXPECT_THAT(names_in(dir_.path()), ElementsAre("credentials.enc", "credentials.key"));
}

TEST_F(CredentialCommandsTest, DeleteWithoutAnyFileWritesTheEmptyStore) {
  EXPECT_EQ(ok("delete_password", id_args("nobody")).json, "null");
  // Sealing adds 28 bytes, a 12-byte nonce and a 16-byte tag, to the two bytes of "{}". Deleting
  // an unknown profile therefore still writes a store.
  EXPECT_EQ(read_file_bytes(dir_ / kCredentialStoreFile)->size(), 30u);
}

TEST_F(CredentialCommandsTest, MissingOrNonTextArgumentsAreRejectedBeforeAnythingHappens) {
  Answer a = harness_.call("store_password", R"({"profileId":"p1"})");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.json,
            R"("invalid args `password` for command `store_password`: command store_password missing required key password")");
  a = harness_.call("get_password", R"({"profileId":5})");
  EXPECT_FALSE(a.ok);
  EXPECT_THAT(a.json, ::testing::StartsWith(R"("invalid args `profileId` for command `get_password`)"));
  EXPECT_FALSE(harness_.call("delete_password", "{}").ok);
  // All three calls fail on their arguments, before a key or a store is made.
  EXPECT_THAT(names_in(dir_.path()), IsEmpty());
}

TEST_F(CredentialCommandsTest, FirstCommandMigratesThePlainFileEvenWhenItOnlyReads) {
  // {"p1":"pw"} in base64 with a line break.
  ASSERT_TRUE(write_file_atomically(dir_ / kLegacyCredentialFile, "eyQsRAW1OdA2Dp1=\n").ok());
  EXPECT_EQ(ok("get_password", id_args("p1")).json, "\"pw\"");
  // The plain file is gone and the sealed pair has taken its place, although the command only
  // read. The second read below is thus answered from the sealed store.
  EXPECT_THAT(names_in(dir_.path()), ElementsAre("credentials.enc", "credentials.key"));
  EXPECT_EQ(ok("get_password", id_args("p1")).json, "\"pw\"");
}

TEST_F(CredentialCommandsTest, WriteFailureIsAnswered) {
  // Needs its own harness, because the folder "gone" is not created and the fixture's folder
  // exists.
  CommandHarness harness(credential_registry(), state_for(dir_ / "gone"));
  Answer a = harness.call("store_password", store_args("p1", "x"));
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.json, "\"Failed to write credentials: No such file or directory\"");
}

TEST_F(CredentialCommandsTest, ConcurrentStoresAllSurvive) {
  // Storing one password means changing a file shared by all profiles. If two calls read the same
  // old content, the later write would drop the other's entry, so the commands have to take turns.
  std::vector<std::thread> callers;
  for (int i = 0; i < 16; ++i) {
    callers.emplace_back([this, i] { ok("store_password", store_args("p" + std::to_string(i), "x")); });
  }
  // All threads must finish before the reads, or a missing entry could simply be one not stored
  // yet.
  for (std::thread& t : callers) t.join();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(ok("get_password", id_args("p" + std::to_string(i))).json, "\"x\"");
}

}  // namespace
}  // namespace korvath
