// The password store behind automatic login: a map from profile id to password,
// sealed in "credentials.enc" of the data folder under a key from the keyrings.
// Loading converts the older plain "credentials.json" and stores sealed with the
// older derived key; a store that no key opens is kept aside, never overwritten.
// Not thread-safe: one vault per command, used under the AppState lock.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "services/credential_cipher.h"
#include "services/credential_keyring.h"

namespace korvath {

using CredentialStore = std::map<std::string, std::string>;

// Compact JSON object of the ids and their passwords; {} when empty.
std::string credentials_to_json(const CredentialStore& store);
// A JSON object whose values are all strings (white space around it allowed).
std::optional<CredentialStore> credentials_from_json(std::string_view text);
// Strict base64: standard alphabet, "=" padding required, nothing else inside.
std::optional<std::string> decode_base64(std::string_view text);

class CredentialVault {
 public:
  // `legacy_key` is the older derived key (derive_legacy_credential_key);
  // `diagnostics` receives one line per migration or kept-aside store.
  CredentialVault(std::filesystem::path data_dir, CredentialKeyrings keyrings, CredentialKey legacy_key,
                  std::ostream& diagnostics);

  // Never fails: whatever cannot be read gives an empty store.
  CredentialStore load();

  // Seals `store` into "credentials.enc" (mode 0600, replaced atomically).
  // Errors: "Failed to serialize credentials: {}", "Cipher init error: {}",
  // "Encryption error: {}", "Failed to write credentials: {}".
  Status save(const CredentialStore& store);

 private:
  struct Opened {
    CredentialStore store;
    bool legacy_key = false;
  };

  std::filesystem::path store_path() const;
  // The sealed store, when the file exists and one of the keys opens it.
  std::optional<Opened> open_sealed();
  std::optional<CredentialStore> read_plain_legacy();
  const std::vector<CredentialKey>& protected_keys();
  Result<CredentialKey> writing_key();
  // Renames a "credentials.enc" that no key opens out of the way.
  Status keep_unreadable_store_aside();

  std::filesystem::path data_dir_;
  CredentialKeyrings keyrings_;
  CredentialKey legacy_key_;
  std::ostream& diagnostics_;
  std::optional<std::vector<CredentialKey>> protected_keys_;
  std::optional<CredentialKey> writing_key_;
};

}  // namespace korvath
