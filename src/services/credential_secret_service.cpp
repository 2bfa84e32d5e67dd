/*
 * Stores the credential key as text in the secret service and reads it back. Both directions use
 * the same schema and the data folder's path as the lookup attribute, so an entry is found again
 * only under the same path spelling: "/data/k" and "/data/k/" are different entries. The key
 * passes through to_hex on the way in and from_hex on the way out.
 */
#if KORVATH_HAVE_LIBSECRET

#include "services/credential_secret_service.h"

#include <libsecret/secret.h>

#include <string>

#include "services/credential_settings.h"

namespace korvath {

namespace {

const SecretSchema* key_schema() {
  // The schema keeps bare pointers into these two strings, so they are static and set up before
  // it. The zeroed remainder of the attribute array ends the list.
  static const std::string name(kSecretSchemaName);
  static const std::string attribute(kSecretDataDirAttribute);
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = name.c_str();
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0].name = attribute.c_str();
    s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return s;
  }();
  return &schema;
}

// Takes the GError's message and frees it.
std::string take_message(GError* error) {
  std::string text = error->message ? error->message : "secret service error";
  g_error_free(error);
  return text;
}

std::string to_hex(const CredentialKey& key) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : key) {
    // Each byte gives two digits, high half first: 0x0a becomes "0a", so the length stays fixed.
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0x0f];
  }
  return hex;
}

std::optional<CredentialKey> from_hex(std::string_view hex) {
  CredentialKey key;
  // Only what to_hex writes is accepted: exactly 64 digits, lower case. For example "7f" gives 7 *
  // 16 + 15 = 127, while "7F" is refused.
  if (hex.size() != key.size() * 2) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < key.size(); ++i) {
    int high = digit(hex[2 * i]);
    int low = digit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return key;
}

class SecretServiceKeyring final : public CredentialKeyring {
 public:
  explicit SecretServiceKeyring(std::string data_dir) : data_dir_(std::move(data_dir)) {}

  Result<std::optional<CredentialKey>> find() override {
    const std::string attribute(kSecretDataDirAttribute);
    GError* error = nullptr;
    gchar* text = secret_password_lookup_sync(key_schema(), nullptr, &error, attribute.c_str(),
                                              data_dir_.c_str(), nullptr);
    if (error) return make_error(take_message(error));
    // No text and no error means that the service works but holds no entry for this folder.
    if (!text) return std::optional<CredentialKey>();
    std::optional<CredentialKey> key = from_hex(text);
    // Freed before the check so that both outcomes release it; from_hex has already copied the
    // value.
    secret_password_free(text);
    // Answering nullopt here would claim that no key is stored.
    if (!key) return make_error("the secret service holds an unusable credential key");
    return key;
  }

  Result<CredentialKey> create() override {
    KORVATH_TRY(CredentialKey key, random_credential_key());
    const std::string attribute(kSecretDataDirAttribute);
    const std::string label(kSecretLabel);
    std::string hex = to_hex(key);
    GError* error = nullptr;
    // The attribute list is variadic and ends with a null pointer. An entry with the same
    // attributes is replaced, unlike the key file, which create() leaves in place.
    const gboolean stored =
        secret_password_store_sync(key_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), hex.c_str(),
                                   nullptr, &error, attribute.c_str(), data_dir_.c_str(), nullptr);
    if (error) return make_error(take_message(error));
    // The key is answered only once it is stored; otherwise data could be sealed with a key that
    // is lost afterwards.
    if (!stored) return make_error("the secret service did not store the credential key");
    return key;
  }

 private:
  std::string data_dir_;
};

}  // namespace

std::unique_ptr<CredentialKeyring> make_secret_service_keyring(const std::filesystem::path& data_dir) {
  return std::make_unique<SecretServiceKeyring>(data_dir.string());
}

}  // namespace korvath

#endif
