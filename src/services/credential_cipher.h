// Sealing of the credential store with AES-256-GCM (a 12-byte random nonce, the
// ciphertext, a 16-byte tag; no associated data), random keys, and the key
// derivation that older stores were sealed with. Stateless; safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "host/app_handle.h"

namespace korvath {

using CredentialKey = std::array<unsigned char, 32>;

inline constexpr size_t kCredentialNonceSize = 12;
inline constexpr size_t kCredentialTagSize = 16;

// 32 bytes from the cryptographically secure random source.
Result<CredentialKey> random_credential_key();

// nonce + ciphertext + tag of `plain` under a fresh random nonce. Errors:
// "Cipher init error: {}", "Encryption error: {}".
Result<std::string> seal_credentials(const CredentialKey& key, std::string_view plain);

// The plain bytes of a sealed file, or nullopt when it is too short or fails
// authentication (wrong key, damaged or altered file).
std::optional<std::string> open_credentials(const CredentialKey& key, std::string_view sealed);

// What the older key was the SHA-256 digest of: the label, the machine name
// (COMPUTERNAME, HOSTNAME, NAME), the user name (USERNAME, USER) from the
// handle's environment and the program
// path, joined without separators. Per part the first variable that is set and
// valid UTF-8 counts, also when empty; the path's invalid UTF-8 becomes U+FFFD.
std::string legacy_key_material(std::string_view label, const AppHandle& handle,
                                const std::optional<std::string>& program_path);

// The older key for this process: the label of credential_settings.h, the
// handle's environment and /proc/self/exe.
CredentialKey derive_legacy_credential_key(const AppHandle& handle);

// The SHA-256 digest of `bytes`.
CredentialKey sha256_key(std::string_view bytes);

}  // namespace korvath
