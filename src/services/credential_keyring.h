// Where the credential store's key lives: the desktop's secret service when one
// runs, otherwise a random key file in the data folder readable only by the user.
// Keyrings are used under the AppState lock, one call at a time.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/result.h"
#include "services/credential_cipher.h"

namespace korvath {

class CredentialKeyring {
 public:
  virtual ~CredentialKeyring() = default;
  // The stored key, nullopt when none is stored yet, or an error when this
  // keyring cannot be used now (no secret service running, damaged key file).
  virtual Result<std::optional<CredentialKey>> find() = 0;
  // Stores a new random key and answers it. Errors carry the cause.
  virtual Result<CredentialKey> create() = 0;
};

// The key file: 32 random bytes, mode 0600, created once and never replaced. A
// symbolic link, a file of another size or anything but a regular file is an
// error, never overwritten. A key file that others may read or write gets mode
// 0600 when it is next read (a line on standard error says so); one whose mode
// cannot be changed is an error.
class CredentialKeyFile final : public CredentialKeyring {
 public:
  explicit CredentialKeyFile(std::filesystem::path path) : path_(std::move(path)) {}
  Result<std::optional<CredentialKey>> find() override;
  Result<CredentialKey> create() override;

 private:
  std::filesystem::path path_;
};

// Keyrings in order of preference; the last one is always the key file.
using CredentialKeyrings = std::vector<std::unique_ptr<CredentialKeyring>>;
using CredentialKeyringFactory = std::function<CredentialKeyrings(const std::filesystem::path& data_dir)>;

// The secret service (when built with libsecret), then the data folder's key file.
CredentialKeyrings system_credential_keyrings(const std::filesystem::path& data_dir);

// Only the data folder's key file.
CredentialKeyrings key_file_keyrings(const std::filesystem::path& data_dir);

}  // namespace korvath
