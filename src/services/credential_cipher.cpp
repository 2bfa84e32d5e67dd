/*
 * Seals and opens byte strings with OpenSSL, and rebuilds the key of older stores. Sealing and
 * opening share make_cipher and one layout, nonce first and tag last, so a change to either side
 * must be made to both. Sealing reports errors as text taken from OpenSSL's per-thread error
 * queue, while opening answers only nullopt. The older key comes from hashing environment values
 * and the program's path.
 */
#include "services/credential_cipher.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <memory>

#include "base/utf8.h"
#include "services/credential_settings.h"

namespace korvath {

namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::string openssl_error_text() {
  // This takes the oldest queued error. The rest are cleared below so that a later failure does
  // not report a stale cause.
  unsigned long code = ERR_get_error();
  if (code == 0) return "unknown OpenSSL error";
  char buffer[256];
  ERR_error_string_n(code, buffer, sizeof buffer);
  ERR_clear_error();
  return buffer;
}

const unsigned char* bytes_of(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// A context set up for AES-256-GCM with `key` and `nonce`, or nullptr.
CipherCtx make_cipher(const CredentialKey& key, const unsigned char* nonce, bool encrypt) {
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) return ctx;
  // The order matters: the cipher is chosen first, then the nonce length, and only then are key
  // and nonce loaded, because the length decides how many nonce bytes are read.
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kCredentialNonceSize, nullptr) != 1 ||
      EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce, encrypt ? 1 : 0) != 1) {
    ctx.reset();
  }
  return ctx;
}

// The value of the first of `names` that is set and valid UTF-8, or nothing.
std::string first_variable(const AppHandle& handle, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    std::optional<std::string> value = handle.variable(name);
    if (value && !invalid_utf8_at(*value)) return std::move(*value);
  }
  return {};
}

std::optional<std::string> program_path() {
  std::string buffer(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts a long path silently and adds no terminator, so a completely filled buffer
  // counts as a failure; at most 4095 bytes are accepted.
  if (n < 0 || static_cast<size_t>(n) == buffer.size()) return std::nullopt;
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

}  // namespace

Result<CredentialKey> random_credential_key() {
  CredentialKey key;
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return make_error(openssl_error_text());
  return key;
}

Result<std::string> seal_credentials(const CredentialKey& key, std::string_view plain) {
  unsigned char nonce[kCredentialNonceSize];
  // Each call needs a new nonce: GCM loses both secrecy and authentication when one repeats under
  // the same key.
  if (RAND_bytes(nonce, sizeof nonce) != 1) return make_error("Encryption error: " + openssl_error_text());
  CipherCtx ctx = make_cipher(key, nonce, true);
  if (!ctx) return make_error("Cipher init error: " + openssl_error_text());

  // GCM ciphertext is as long as its input. For 100 plain bytes the result has 128: nonce at 0 to
  // 11, ciphertext at 12 to 111, tag at 112 to 127. The tag can be fetched only after the final
  // step.
  std::string out(kCredentialNonceSize + plain.size() + kCredentialTagSize, '\0');
  auto* dest = reinterpret_cast<unsigned char*>(out.data());
  std::copy(nonce, nonce + kCredentialNonceSize, dest);
  int written = 0;
  int final_written = 0;
  if (EVP_EncryptUpdate(ctx.get(), dest + kCredentialNonceSize, &written, bytes_of(plain),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), dest + kCredentialNonceSize + written, &final_written) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kCredentialTagSize,
                          dest + kCredentialNonceSize + plain.size()) != 1) {
    return make_error("Encryption error: " + openssl_error_text());
  }
  return out;
}

std::optional<std::string> open_credentials(const CredentialKey& key, std::string_view sealed) {
  // Exactly 28 bytes is still valid: it is a sealed empty text and opens to an empty string, not
  // nullopt.
  if (sealed.size() < kCredentialNonceSize + kCredentialTagSize) return std::nullopt;
  const std::string_view body =
      sealed.substr(kCredentialNonceSize, sealed.size() - kCredentialNonceSize - kCredentialTagSize);
  std::string tag(sealed.substr(sealed.size() - kCredentialTagSize));
  CipherCtx ctx = make_cipher(key, bytes_of(sealed), false);
  if (!ctx) return std::nullopt;

  std::string plain(body.size(), '\0');
  auto* dest = reinterpret_cast<unsigned char*>(plain.data());
  int written = 0;
  int final_written = 0;
  // The bytes written by the update step are unverified until the final step has compared the tag,
  // so plain is handed out only when all three calls succeed.
  const bool ok =
      EVP_DecryptUpdate(ctx.get(), dest, &written, bytes_of(body), static_cast<int>(body.size())) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kCredentialTagSize, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), dest + written, &final_written) == 1;
  // A wrong key is an ordinary outcome here; its queued errors must not turn up in a later
  // message.
  ERR_clear_error();
  if (!ok) return std::nullopt;
  return plain;
}

std::string legacy_key_material(std::string_view label, const AppHandle& handle,
                                const std::optional<std::string>& program_path) {
  // The order and the missing separators are part of the key: label "L", machine "pc", user "ann"
  // and path "/bin/k" give "Lpcann/bin/k". Any change here yields another digest, and older stores
  // no longer open.
  std::string material(label);
  material += first_variable(handle, {"COMPUTERNAME", "HOSTNAME", "NAME"});
  material += first_variable(handle, {"USERNAME", "USER"});
  if (program_path) material += decode_utf8_lossy(*program_path);
  return material;
}

CredentialKey derive_legacy_credential_key(const AppHandle& handle) {
  return sha256_key(legacy_key_material(kLegacyCredentialKeyLabel, handle, program_path()));
}

CredentialKey sha256_key(std::string_view bytes) {
  CredentialKey digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

}  // namespace korvath
