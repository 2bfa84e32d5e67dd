// Fixed names and values of the credential store, kept in one place: its files
// in the data folder, the secret-service entry that holds its key, and the label
// of the older key derivation. Constants only; safe from any thread.
#pragma once

#include <string_view>

namespace korvath {

// The encrypted store: nonce, AES-256-GCM ciphertext, tag.
inline constexpr std::string_view kCredentialStoreFile = "credentials.enc";
// The older plain store, read once and converted.
inline constexpr std::string_view kLegacyCredentialFile = "credentials.json";
// The random key, when no secret service runs: 32 bytes, readable only by the user.
inline constexpr std::string_view kCredentialKeyFile = "credentials.key";
// A store that no key opens is renamed to this name (then "-2", "-3" ...).
inline constexpr std::string_view kUnreadableStoreSuffix = ".unreadable";

// The secret-service entry: one key per data folder.
inline constexpr std::string_view kSecretSchemaName = "com.zirovirevivi.korvath.CredentialKey";
inline constexpr std::string_view kSecretDataDirAttribute = "data_dir";
inline constexpr std::string_view kSecretLabel = "Korvath credential key";

// Stores written by earlier versions used a key anyone can recompute from this
// label and public machine facts. It is used only to read such a store, which is
// then sealed again with the protected key.
inline constexpr std::string_view kLegacyCredentialKeyLabel = "korvath-credential-key-v1";

}  // namespace korvath
