/*
 * Writes the id-to-password map as compact JSON, seals it and replaces the store file; loading
 * takes the same path backwards. The sealed file is tried first, and the plain file is read only
 * when no sealed store could be opened. A plain store, or one opened with the legacy key, goes
 * straight through save(), which seals it under the writing key. The vault caches the keys it
 * finds, so save() and open_sealed() depend on both caches knowing a newly made key.
 */
#include "services/credential_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/atomic_file.h"
#include "base/read_file.h"
#include "base/utf8.h"
#include "json/reader.h"
#include "json/writer.h"
#include "services/credential_settings.h"

namespace korvath {

namespace fs = std::filesystem;

namespace {

constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

std::string os_error_text(int error) { return std::system_category().message(error); }

// Gives -1 for a character outside the alphabet. '=' is one of those, so the padding has to be cut
// off before the characters are decoded.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string credentials_to_json(const CredentialStore& store) {
  json::Writer w(false);
  w.begin_object();
  for (const auto& [id, password] : store) {
    w.key(id);
    w.string(password);
  }
  w.end_object();
  return w.take();
}

std::optional<CredentialStore> credentials_from_json(std::string_view text) {
  Result<json::Node> doc = json::parse(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  CredentialStore store;
  for (auto& [id, value] : doc->members) {
    // One value of another type rejects the whole object, so a caller never gets part of a store.
    if (!value.is_string()) return std::nullopt;
    store[id] = std::move(value.text);
  }
  return store;
}

std::optional<std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // At most two '=' count as padding. A third one stays in the body, where base64_value() turns it
  // down.
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  const std::string_view body = text.substr(0, text.size() - padding);
  std::string out;
  // Only the low bit_count bits are still waiting for output; older ones drift out at the top. For
  // "TWE=", 19 and 22 give 12 bits, of which the upper 8 are 'M' and 4 remain; 4 then makes 10
  // bits, which give 'a' and leave two zero bits.
  uint32_t bits = 0;
  int bit_count = 0;
  for (char c : body) {
    const int value = base64_value(c);
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      out += static_cast<char>((bits >> bit_count) & 0xff);
    }
  }
  // The last group's unused bits must be zero, as a canonical encoder writes them.
  if ((bits & ((1u << bit_count) - 1)) != 0) return std::nullopt;
  return out;
}

CredentialVault::CredentialVault(fs::path data_dir, CredentialKeyrings keyrings, CredentialKey legacy_key,
                                 std::ostream& diagnostics)
    : data_dir_(std::move(data_dir)),
      keyrings_(std::move(keyrings)),
      legacy_key_(legacy_key),
      diagnostics_(diagnostics) {}

fs::path CredentialVault::store_path() const { return data_dir_ / kCredentialStoreFile; }

CredentialStore CredentialVault::load() {
  if (std::optional<Opened> opened = open_sealed()) {
    // A store sealed with the key anyone can recompute is sealed again at once.
    if (opened->legacy_key && save(opened->store).ok()) {
      diagnostics_ << "[credentials] Sealed the credential store with the protected key\n";
    }
    return std::move(opened->store);
  }
  std::optional<CredentialStore> found = read_plain_legacy();
  if (!found) return {};
  // The plain file goes only after the sealed one is written, since until then it is the only
  // copy. An error in removing it is ignored: the next load looks at the sealed store first.
  if (save(*found).ok()) {
    std::error_code ignored;
    fs::remove(data_dir_ / kLegacyCredentialFile, ignored);
    diagnostics_ << "[credentials] Migrated credentials to encrypted storage\n";
  }
  return std::move(*found);
}

Status CredentialVault::save(const CredentialStore& store) {
  const std::string plain = credentials_to_json(store);
  KORVATH_TRY(CredentialKey key, writing_key());
  KORVATH_TRY(std::string sealed, seal_credentials(key, plain));
  // This has to come before the write, which replaces whatever lies at the path. If the old file
  // cannot be moved, nothing is written.
  if (Status aside = keep_unreadable_store_aside(); !aside.ok()) {
    return make_error("Failed to write credentials: " + aside.error());
  }
  if (Status written = write_file_atomically(store_path(), sealed, kOwnerOnly); !written.ok()) {
    return make_error("Failed to write credentials: " + written.error());
  }
  return {};
}

std::optional<CredentialVault::Opened> CredentialVault::open_sealed() {
  Result<std::string> sealed = read_file_bytes(store_path());
  // No file, a failed read and a file that no key fits all give the same empty answer;
  // keep_unreadable_store_aside() tells a missing file apart with its own lstat().
  if (!sealed) return std::nullopt;
  std::vector<std::pair<CredentialKey, bool>> candidates;  // key, is the older derived key
  for (const CredentialKey& key : protected_keys()) candidates.emplace_back(key, false);
  // The legacy key is tried last, so a store is marked for sealing again only when no protected
  // key opened it.
  candidates.emplace_back(legacy_key_, true);
  for (const auto& [key, legacy] : candidates) {
    std::optional<std::string> plain = open_credentials(key, *sealed);
    if (!plain) continue;
    // The key fits; a content that is no store makes the file unusable.
    std::optional<CredentialStore> store = credentials_from_json(*plain);
    if (!store) return std::nullopt;
    return Opened{std::move(*store), legacy};
  }
  return std::nullopt;
}

std::optional<CredentialStore> CredentialVault::read_plain_legacy() {
  Result<std::string> text = read_utf8_file(data_dir_ / kLegacyCredentialFile);
  if (!text) return std::nullopt;
  // The text may be base64 around the JSON or the JSON itself. A JSON object cannot be mistaken
  // for base64, because '{' is not in the alphabet.
  if (std::optional<std::string> decoded = decode_base64(trim_ascii_white_space(*text))) {
    if (std::optional<CredentialStore> store = credentials_from_json(*decoded)) return store;
  }
  return credentials_from_json(*text);
}

const std::vector<CredentialKey>& CredentialVault::protected_keys() {
  if (!protected_keys_) {
    protected_keys_.emplace();
    for (const auto& keyring : keyrings_) {
      Result<std::optional<CredentialKey>> key = keyring->find();
      // A keyring that fails or holds no key is passed over, so the others can still open the
      // store.
      if (key.ok() && *key) protected_keys_->push_back(**key);
    }
  }
  return *protected_keys_;
}

Result<CredentialKey> CredentialVault::writing_key() {
  if (writing_key_) return *writing_key_;
  // A keyring that cannot be used now gives way to the next; the last one's
  // failure is the answer.
  for (size_t i = 0; i < keyrings_.size(); ++i) {
    const bool last = i + 1 == keyrings_.size();
    Result<std::optional<CredentialKey>> found = keyrings_[i]->find();
    if (!found) {
      if (last) return make_error("Cipher init error: " + found.error());
      continue;
    }
    if (*found) {
      writing_key_ = **found;
      return *writing_key_;
    }
    Result<CredentialKey> made = keyrings_[i]->create();
    if (made) {
      writing_key_ = *made;
      // Without this, a list cached earlier would lack the new key, and the next save would take
      // the store just sealed with it for an unreadable one.
      if (protected_keys_) protected_keys_->push_back(*made);
      return *writing_key_;
    }
    if (last) return make_error("Failed to write credentials: " + made.error());
  }
  // Reached only with an empty keyring list, since the last keyring's turn always returns.
  return make_error("Cipher init error: no place to keep the credential key");
}

Status CredentialVault::keep_unreadable_store_aside() {
  const fs::path path = store_path();
  struct stat info {};
  // lstat() does not follow links, so a link whose target is gone still counts as present and is
  // moved aside.
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return {};
    return make_error(os_error_text(errno));
  }
  if (open_sealed()) return {};
  KORVATH_TRY(fs::path aside,
              move_aside(path, data_dir_ / (std::string(kCredentialStoreFile) + std::string(kUnreadableStoreSuffix))));
  diagnostics_ << "[credentials] " << kCredentialStoreFile << " could not be decrypted; it was kept as "
               << aside.filename().string() << " and a new store was started\n";
  return {};
}

}  // namespace korvath
