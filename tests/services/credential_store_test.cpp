// The credential vault on real files in a scratch data folder: sealing and the
// key file, tampering, stores no key opens, the plain-file migration and stores
// sealed with the older derived key.
#include "services/credential_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "base/atomic_file.h"
#include "base/read_file.h"
#include "services/credential_settings.h"
#include "support/fixed_paths.h"
#include "support/scratch_dir.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testing::ScratchDir;

// A stand-in for the desktop's secret service that can be switched off.
struct FakeService {
  // While false, both finding and creating a key fail, which is different from a running service
  // that holds no key yet.
  bool running = true;
  std::optional<CredentialKey> stored;
};

// Each vault gets a new keyring object, but the state behind it is shared. A key made through one
// vault is therefore there for the next, and the test can switch the service off in between.
class FakeServiceKeyring final : public CredentialKeyring {
 public:
  explicit FakeServiceKeyring(std::shared_ptr<FakeService> service) : service_(std::move(service)) {}
  // Three outcomes: an error when the service is off, an empty value when it has no key, or the
  // key.
  Result<std::optional<CredentialKey>> find() override {
    if (!service_->running) return make_error("no secret service");
    return service_->stored;
  }
  Result<CredentialKey> create() override {
    if (!service_->running) return make_error("no secret service");
    KORVATH_TRY(CredentialKey key, random_credential_key());
    service_->stored = key;
    return key;
  }

 private:
  std::shared_ptr<FakeService> service_;
};

class CredentialVaultTest : public ::testing::Test {
 protected:
  // Builds a new vault on each call, so a save and the load after it share nothing but the files,
  // as after a restart of the program.
  CredentialVault vault() {
    return CredentialVault(dir_.path(), key_file_keyrings(dir_.path()), legacy_key(), log_);
  }
  CredentialVault vault_with(const std::shared_ptr<FakeService>& service) {
    // The order is the order of preference: the service comes first and the key file is the
    // fallback.
    CredentialKeyrings keyrings;
    keyrings.push_back(std::make_unique<FakeServiceKeyring>(service));
    keyrings.push_back(std::make_unique<CredentialKeyFile>(dir_ / kCredentialKeyFile));
    return CredentialVault(dir_.path(), std::move(keyrings), legacy_key(), log_);
  }

  // The older derived key of a machine whose environment the test chooses.
  static CredentialKey legacy_key() {
    // Host and user are fixed here, so the derived key does not depend on who runs the tests or
    // where.
    AppHandle handle;
    handle.environment = std::make_shared<testing::FixedEnvironment>(
        std::map<std::string, std::string, std::less<>>{{"HOSTNAME", "box"}, {"USER", "ann"}});
    return derive_legacy_credential_key(handle);
  }

  fs::path store_file() const { return dir_ / kCredentialStoreFile; }
  fs::path json_file() const { return dir_ / kLegacyCredentialFile; }
  std::string bytes(const fs::path& path) const { return read_file_bytes(path).value(); }
  void put(const fs::path& path, std::string_view content) {
    // An ASSERT in a helper leaves only the helper; the test itself goes on with the failure
    // recorded.
    ASSERT_TRUE(write_file_atomically(path, content).ok());
  }
  CredentialKey key_file_key() const {
    std::string raw = bytes(dir_ / kCredentialKeyFile);
    CredentialKey key{};
    EXPECT_EQ(raw.size(), key.size());
    std::copy(raw.begin(), raw.end(), key.begin());
    return key;
  }
  static unsigned mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // Keeps the nine permission bits and drops the file type, so a mode can be compared with 0600
    // directly.
    return info.st_mode & 0777;
  }

  ScratchDir dir_;
  std::ostringstream log_;
};

TEST_F(CredentialVaultTest, RoundTripUsesARandomKeyFileReadableOnlyByTheUser) {
  // The entries cover what JSON has to escape, a non-ASCII letter, and an empty id with an empty
  // password.
  const CredentialStore store{{"id-1", "hunter2"}, {"id-2", "p\u00e4ss \"quoted\" \\"}, {"", ""}};
  ASSERT_TRUE(vault().save(store).ok());

  EXPECT_EQ(vault().load(), store);
  // The sealed file is the JSON text plus 28 bytes, 12 for the nonce in front and 16 for the tag
  // at the end.
  EXPECT_EQ(bytes(store_file()).size(), credentials_to_json(store).size() + 28);
  EXPECT_EQ(mode_of(store_file()), 0600u);
  EXPECT_EQ(mode_of(dir_ / kCredentialKeyFile), 0600u);
  // Sealed with the key file's key, not with anything derived from public facts.
  EXPECT_EQ(open_credentials(key_file_key(), bytes(store_file())), credentials_to_json(store));
  // A wrong key is noticed and gives no value, rather than garbled text.
  EXPECT_EQ(open_credentials(legacy_key(), bytes(store_file())), std::nullopt);
  EXPECT_THAT(log_.str(), IsEmpty());
}

TEST_F(CredentialVaultTest, EverySaveTakesANewNonceUnderTheSameKey) {
  const CredentialStore store{{"a", "1"}};
  ASSERT_TRUE(vault().save(store).ok());
  const std::string first = bytes(store_file());
  const std::string key = bytes(dir_ / kCredentialKeyFile);
  ASSERT_TRUE(vault().save(store).ok());
  // Content and key are the same both times, so the difference comes from the nonce. Using one
  // nonce twice under the same key would break the sealing.
  EXPECT_NE(bytes(store_file()), first);
  EXPECT_EQ(bytes(dir_ / kCredentialKeyFile), key);
}

TEST_F(CredentialVaultTest, EmptyStoreIsThirtyBytes) {
  ASSERT_TRUE(vault().save({}).ok());
  EXPECT_EQ(bytes(store_file()).size(), 30u);
  EXPECT_EQ(vault().load(), CredentialStore{});
}

TEST_F(CredentialVaultTest, AlteredFileIsDetectedAndKeptAsideBeforeTheNextSave) {
  struct Case {
    const char* region;
    size_t offset;  // from the start; the tag's last byte is given as SIZE_MAX
  };
  // One byte in each part of the file: the first of the nonce, the first after the 12-byte nonce,
  // and the last of the tag.
  for (const Case& c : {Case{"nonce", 0}, Case{"ciphertext", 12}, Case{"tag", SIZE_MAX}}) {
    SCOPED_TRACE(c.region);
    // A folder for each case, so the file kept aside has the same name each time.
    ScratchDir fresh;
    std::ostringstream log;
    auto make = [&] { return CredentialVault(fresh.path(), key_file_keyrings(fresh.path()), legacy_key(), log); };
    ASSERT_TRUE(make().save({{"p", "secret"}}).ok());
    std::string sealed = read_file_bytes(fresh / kCredentialStoreFile).value();
    // Flips a single bit, the smallest change that has to be noticed.
    sealed[c.offset == SIZE_MAX ? sealed.size() - 1 : c.offset] ^= 0x01;
    ASSERT_TRUE(write_file_atomically(fresh / kCredentialStoreFile, sealed).ok());

    EXPECT_EQ(make().load(), CredentialStore{});
    ASSERT_TRUE(make().save({{"q", "new"}}).ok());
    EXPECT_EQ(make().load(), (CredentialStore{{"q", "new"}}));
    // The copy is the altered file byte for byte. The load before the save had treated the store
    // as empty, and writing over it would have lost the only copy.
    EXPECT_EQ(read_file_bytes(fresh / "credentials.enc.unreadable").value(), sealed);
    EXPECT_THAT(log.str(), HasSubstr("could not be decrypted; it was kept as credentials.enc.unreadable"));
  }
}

TEST_F(CredentialVaultTest, StoreOfALostKeyIsNeverOverwritten) {
  ASSERT_TRUE(vault().save({{"a", "1"}}).ok());
  const std::string first = bytes(store_file());
  fs::remove(dir_ / kCredentialKeyFile);

  EXPECT_EQ(vault().load(), CredentialStore{});
  ASSERT_TRUE(vault().save({{"b", "2"}}).ok());
  // The save before this one wrote a store that can be opened, so this one replaces it without
  // putting anything aside.
  ASSERT_TRUE(vault().save({{"c", "3"}}).ok());
  EXPECT_EQ(bytes(dir_ / "credentials.enc.unreadable"), first);
  EXPECT_EQ(vault().load(), (CredentialStore{{"c", "3"}}));

  // A second lost store takes the next free name.
  const std::string second = bytes(store_file());
  fs::remove(dir_ / kCredentialKeyFile);
  ASSERT_TRUE(vault().save({{"d", "4"}}).ok());
  EXPECT_EQ(bytes(dir_ / "credentials.enc.unreadable"), first);
  // The earlier copy keeps its name and content, and the second lost store gets the suffix -2.
  EXPECT_EQ(bytes(dir_ / "credentials.enc.unreadable-2"), second);
}

TEST_F(CredentialVaultTest, TooShortFilesLoadAsAbsent) {
  // Nonce and tag alone take 28 bytes, so 27 is the longest file that cannot be a sealed store; 12
  // and 13 lie at the end of the nonce.
  for (size_t size : {0, 5, 12, 13, 27}) {
    SCOPED_TRACE(size);
    put(store_file(), std::string(size, 'x'));
    EXPECT_EQ(vault().load(), CredentialStore{});
    EXPECT_FALSE(fs::exists(dir_ / kCredentialKeyFile)) << "loading creates no key";
  }
}

TEST_F(CredentialVaultTest, PlainFileMigratesInBothForms) {
  struct Case {
    const char* name;
    std::string content;
    CredentialStore expected;
  };
  const std::vector<Case> cases = {
      // {"id":"pw"} as base64, with a line break at the end.
      {"base64", "eyJpZCI6InB3In0=\n", {{"id", "pw"}}},
      {"plain JSON", " {\"id\":\"pw\",\"other\":\"x\"}\n", {{"id", "pw"}, {"other", "x"}}},
      {"empty object", "{}", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir fresh;
    std::ostringstream log;
    ASSERT_TRUE(write_file_atomically(fresh / kLegacyCredentialFile, c.content).ok());
    auto make = [&] { return CredentialVault(fresh.path(), key_file_keyrings(fresh.path()), legacy_key(), log); };

    // The first load does the migration: it writes the sealed store and removes the plain file.
    // The last load of the case has only the sealed store to read from.
    EXPECT_EQ(make().load(), c.expected);
    EXPECT_FALSE(fs::exists(fresh / kLegacyCredentialFile));
    EXPECT_EQ(read_file_bytes(fresh / kCredentialStoreFile)->size(), credentials_to_json(c.expected).size() + 28);
    // The whole log is compared, so the migration reports itself once and nothing else is written.
    EXPECT_EQ(log.str(), "[credentials] Migrated credentials to encrypted storage\n");
    EXPECT_EQ(make().load(), c.expected);
  }
}

TEST_F(CredentialVaultTest, PlainFileInNeitherFormStaysAndIsTriedAgain) {
  // Besides plain nonsense: a list where an object is needed, a value that is not text, and "e30",
  // which is base64 for {} without its padding.
  for (const char* content : {"not a store", "WzFd" /* [1] */, "{\"id\":5}", "e30", "[]"}) {
    SCOPED_TRACE(content);
    put(json_file(), content);
    EXPECT_EQ(vault().load(), CredentialStore{});
    // Loading twice shows that the failed attempt did not use up the file, whose content may still
    // be of value to the user.
    EXPECT_EQ(vault().load(), CredentialStore{});
    EXPECT_EQ(bytes(json_file()), content);
    EXPECT_FALSE(fs::exists(store_file()));
  }
}

TEST_F(CredentialVaultTest, ReadableStoreWinsOverThePlainFile) {
  ASSERT_TRUE(vault().save({{"enc", "1"}}).ok());
  put(json_file(), "{\"json\":\"2\"}");
  EXPECT_EQ(vault().load(), (CredentialStore{{"enc", "1"}}));
  // The plain file is neither merged nor removed while the sealed store can be opened.
  EXPECT_EQ(bytes(json_file()), "{\"json\":\"2\"}");
}

TEST_F(CredentialVaultTest, MigrationBesideAnUnreadableStoreKeepsThatStoreAside) {
  // Forty bytes are enough to pass for a sealed store, so this one fails for want of a fitting key
  // and not for its length.
  put(store_file(), std::string(40, 'z'));
  put(json_file(), "{\"id\":\"pw\"}");
  EXPECT_EQ(vault().load(), (CredentialStore{{"id", "pw"}}));
  EXPECT_EQ(bytes(dir_ / "credentials.enc.unreadable"), std::string(40, 'z'));
  EXPECT_FALSE(fs::exists(json_file()));
}

TEST_F(CredentialVaultTest, FailedMigrationKeepsThePlainFileAndStillAnswersIt) {
  fs::create_directory(dir_ / kCredentialKeyFile);  // no key can be had
  put(json_file(), "{\"id\":\"pw\"}");
  // The passwords are answered although they could not be sealed. The second load gives the same,
  // because the plain file is removed only after a successful migration.
  EXPECT_EQ(vault().load(), (CredentialStore{{"id", "pw"}}));
  EXPECT_EQ(vault().load(), (CredentialStore{{"id", "pw"}}));
  EXPECT_TRUE(fs::exists(json_file()));
  EXPECT_FALSE(fs::exists(store_file()));
  EXPECT_THAT(log_.str(), IsEmpty());
}

TEST_F(CredentialVaultTest, StoreSealedWithTheOlderDerivedKeyIsSealedAgain) {
  const CredentialStore store{{"old", "pw"}};
  // Builds the file as sealed with the derived key, with no key file present yet.
  put(store_file(), seal_credentials(legacy_key(), credentials_to_json(store)).value());

  EXPECT_EQ(vault().load(), store);
  // Loading alone has sealed the store again: the derived key no longer opens it, and the new key
  // file's key does.
  EXPECT_EQ(open_credentials(legacy_key(), bytes(store_file())), std::nullopt);
  EXPECT_EQ(open_credentials(key_file_key(), bytes(store_file())), credentials_to_json(store));
  EXPECT_THAT(log_.str(), HasSubstr("Sealed the credential store with the protected key"));
  EXPECT_EQ(vault().load(), store);
}

TEST(LegacyKeyMaterial, FollowsTheVariableRules) {
  using Env = std::map<std::string, std::string, std::less<>>;
  struct Case {
    const char* name;
    Env env;
    std::optional<std::string> program;
    std::string expected;
  };
  // The text is label, host, user and program path in a row. COMPUTERNAME is tried before HOSTNAME
  // and then NAME, and USERNAME before USER. An empty COMPUTERNAME still ends the search, so "box"
  // is not used. A value that is not valid UTF-8 is passed over: "b\xff" gives way to "n" and
  // "\xc3" to "u". In the path, a bad byte becomes the three-byte replacement character.
  const std::vector<Case> cases = {
      {"host and user", {{"HOSTNAME", "box"}, {"USER", "ann"}}, "/opt/k", "LABELboxann/opt/k"},
      {"first name wins", {{"COMPUTERNAME", "pc"}, {"HOSTNAME", "box"}, {"USERNAME", "A"}, {"USER", "ann"}},
       std::nullopt, "LABELpcA"},
      {"empty value ends the search", {{"COMPUTERNAME", ""}, {"HOSTNAME", "box"}, {"USER", "ann"}},
       std::nullopt, "LABELann"},
      {"invalid UTF-8 counts as unset", {{"HOSTNAME", "b\xff"}, {"NAME", "n"}, {"USERNAME", "\xc3"}, {"USER", "u"}},
       std::nullopt, "LABELnu"},
      {"nothing known", {}, std::nullopt, "LABEL"},
      {"path made valid", {}, std::string("/a\xff" "b"), "LABEL/a\xef\xbf\xbd" "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppHandle handle;
    handle.environment = std::make_shared<testing::FixedEnvironment>(c.env);
    EXPECT_EQ(legacy_key_material("LABEL", handle, c.program), c.expected);
  }
}

TEST_F(CredentialVaultTest, SecretServiceKeyIsPreferredAndTheKeyFileIsTheFallback) {
  auto service = std::make_shared<FakeService>();
  ASSERT_TRUE(vault_with(service).save({{"a", "1"}}).ok());
  ASSERT_TRUE(service->stored);
  // The service could create a key, so the fallback was not touched and no key file exists.
  EXPECT_FALSE(fs::exists(dir_ / kCredentialKeyFile));
  EXPECT_EQ(open_credentials(*service->stored, bytes(store_file())), "{\"a\":\"1\"}");

  // Without the service the store cannot be opened: it is kept aside and a key
  // file takes over.
  service->running = false;
  EXPECT_EQ(vault_with(service).load(), CredentialStore{});
  ASSERT_TRUE(vault_with(service).save({{"b", "2"}}).ok());
  EXPECT_TRUE(fs::exists(dir_ / "credentials.enc.unreadable"));
  // With the service off, creating a key fell through to the key file, and the new store is sealed
  // with that one.
  EXPECT_EQ(open_credentials(key_file_key(), bytes(store_file())), "{\"b\":\"2\"}");

  // Back with the service, the key file's store is still read, and the next
  // save seals it with the service's key.
  service->running = true;
  // All keyrings are searched for a key that opens the store, so the key file's store stays
  // readable although the service now holds a different key.
  EXPECT_EQ(vault_with(service).load(), (CredentialStore{{"b", "2"}}));
  ASSERT_TRUE(vault_with(service).save({{"c", "3"}}).ok());
  EXPECT_EQ(open_credentials(*service->stored, bytes(store_file())), "{\"c\":\"3\"}");
}

TEST_F(CredentialVaultTest, KeyFileOthersCanReadIsClosedToThemAndKeepsWorking) {
  ASSERT_TRUE(vault().save({{"a", "1"}}).ok());
  const CredentialKey key = key_file_key();
  // Added to 0600 these give 0640 and then 0606, since the load in each round has put the mode
  // back.
  for (fs::perms open_to_others : {fs::perms::group_read, fs::perms::others_read | fs::perms::others_write}) {
    fs::permissions(dir_ / kCredentialKeyFile, open_to_others, fs::perm_options::add);
    // Makes sure the permissions were really loosened; otherwise the check for 0600 after the load
    // would prove nothing.
    ASSERT_NE(mode_of(dir_ / kCredentialKeyFile), 0600u);
    EXPECT_EQ(vault().load(), (CredentialStore{{"a", "1"}}));
    EXPECT_EQ(mode_of(dir_ / kCredentialKeyFile), 0600u);
    // The key is kept, not replaced, so stores sealed with it can still be opened.
    EXPECT_EQ(key_file_key(), key);
  }
}

TEST_F(CredentialVaultTest, UnusableKeyFileIsAnErrorAndIsLeftAlone) {
  put(dir_ / kCredentialKeyFile, "short");
  Status saved = vault().save({{"a", "1"}});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Cipher init error: credentials.key is damaged: it is not a file of 32 bytes");
  // A damaged key file is reported and not overwritten with a new key, and no store is written
  // either.
  EXPECT_EQ(bytes(dir_ / kCredentialKeyFile), "short");
  EXPECT_FALSE(fs::exists(store_file()));

  fs::remove(dir_ / kCredentialKeyFile);
  // The link points to a file that does not exist, and the save has to fail instead of making a
  // key through it.
  fs::create_symlink(dir_ / "elsewhere", dir_ / kCredentialKeyFile);
  saved = vault().save({{"a", "1"}});
  ASSERT_FALSE(saved.ok());
  EXPECT_THAT(saved.error(), StartsWith("Cipher init error: credentials.key: "));
}

TEST(CredentialVault, MissingDataFolderIsAWriteFailure) {
  ScratchDir dir;
  std::ostringstream log;
  CredentialVault vault(dir / "missing", key_file_keyrings(dir / "missing"), CredentialKey{}, log);
  Status saved = vault.save({{"a", "1"}});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Failed to write credentials: No such file or directory");
  // The save reports the missing folder and does not create it.
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(CredentialBase64, IsStrict) {
  EXPECT_EQ(decode_base64("e30="), "{}");
  EXPECT_EQ(decode_base64("eyJpZCI6InB3In0="), "{\"id\":\"pw\"}");
  EXPECT_EQ(decode_base64(""), "");
  // "e31=" is refused because its last digit leaves unused bits set: with one "=" the low two bits
  // must be zero, as in 0 (52) but not in 1 (53). The others have missing or misplaced padding,
  // white space, or a "-" from the URL alphabet. A line break is refused here too, so the
  // migration has to remove it before decoding.
  for (const char* bad : {"e30", "e3=0", "e31=", "e30=\n", "e3 0=", "e-0=", "====", "e==="}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(decode_base64(bad), std::nullopt);
  }
}

}  // namespace
}  // namespace korvath
