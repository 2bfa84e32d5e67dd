/*
 * Turns 16 bytes into UUID text and back, makes random ids and hashes them. Parsing picks a form
 * by length and delimiters, checks its layout and then fills the bytes in text order. Only a text
 * that fails is scanned a second time, to work out which message describes it.
 */
#include "json/uuid.h"

#include <openssl/rand.h>

#include <cstring>
#include <random>

namespace korvath {

namespace {

constexpr size_t kGroupStarts[5] = {0, 9, 14, 19, 24};
constexpr size_t kGroupLengths[5] = {8, 4, 4, 4, 12};
constexpr std::string_view kUrnPrefix = "urn:uuid:";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_hex(char c) { return hex_value(c) >= 0; }

// 32 hex digits, optionally with '-' at exactly the positions given.
bool decode_hex(std::string_view s, Uuid& out) {
  size_t nibble = 0;
  for (char c : s) {
    // Hyphens are skipped wherever they stand, so the callers check first: parse_hyphenated fixes
    // their places and parse_simple refuses them.
    if (c == '-') continue;
    int h = hex_value(c);
    if (h < 0 || nibble >= 32) return false;
    // The high digit comes first: '6' then '7' makes 0x06, then 0x67. The cast drops bits shifted
    // out at the top.
    out.bytes[nibble / 2] = static_cast<uint8_t>(out.bytes[nibble / 2] << 4 | h);
    ++nibble;
  }
  return nibble == 32;
}

bool parse_simple(std::string_view s, Uuid& out) {
  for (char c : s) {
    if (!is_hex(c)) return false;
  }
  return decode_hex(s, out);
}

bool parse_hyphenated(std::string_view s, Uuid& out) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    bool hyphen_slot = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_slot ? s[i] != '-' : !is_hex(s[i])) return false;
  }
  return decode_hex(s, out);
}

// Why a text that did not parse is not a UUID.
std::string describe_failure(std::string_view input) {
  std::string_view body = input;
  size_t offset = 0;
  bool simple = true;
  if (input.size() >= 2 && input.front() == '{' && input.back() == '}') {
    body = input.substr(1, input.size() - 2);
    offset = 1;
    simple = false;
  } else if (input.starts_with(kUrnPrefix)) {
    body = input.substr(kUrnPrefix.size());
    offset = kUrnPrefix.size();
    simple = false;
  }

  size_t hyphens = 0;
  size_t hyphen_at[4] = {};
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '-') {
      // Only the first four places are kept, but counting goes on so that the group count in the
      // message is right.
      if (hyphens < 4) hyphen_at[hyphens] = i;
      ++hyphens;
      continue;
    }
    if (is_hex(c)) continue;
    // Report the whole character, multi-byte ones included.
    size_t len = 1;
    // The lead byte gives the UTF-8 length; substr stops at the end of the body if the sequence is
    // cut short.
    unsigned char lead = static_cast<unsigned char>(c);
    if (lead >= 0xf0) len = 4;
    else if (lead >= 0xe0) len = 3;
    else if (lead >= 0xc0) len = 2;
    // The position is a byte count from 1 in the whole input: for "{g}" the 'g' is at i 0 with
    // offset 1, so it is reported at 2.
    return "invalid character: expected an optional prefix of `urn:uuid:` followed by "
           "[0-9a-fA-F-], found `" +
           std::string(body.substr(i, len)) + "` at " + std::to_string(i + offset + 1);
  }

  if (hyphens == 0 && simple) {
    return "invalid length: expected length 32 for simple format, found " +
           std::to_string(input.size());
  }
  // A wrapped text without hyphens also ends here, so "{}" reports 1 group.
  if (hyphens != 4) return "invalid group count: expected 5, found " + std::to_string(hyphens + 1);
  for (size_t g = 0; g < 4; ++g) {
    // Earlier groups have already matched, so the first misplaced hyphen names the faulty group:
    // one at 7 instead of 8 means group 0 has 7 digits.
    if (hyphen_at[g] != kGroupStarts[g + 1] - 1) {
      size_t start = g == 0 ? 0 : hyphen_at[g - 1] + 1;
      return "invalid group length in group " + std::to_string(g) + ": expected " +
             std::to_string(kGroupLengths[g]) + ", found " + std::to_string(hyphen_at[g] - start);
    }
  }
  // The fourth hyphen is known to be at 23 here, so the body has at least 24 bytes and the
  // subtraction cannot wrap.
  return "invalid group length in group 4: expected 12, found " +
         std::to_string(body.size() - kGroupStarts[4]);
}

}  // namespace

std::string Uuid::to_string() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0xf];
  }
  return out;
}

Result<Uuid> Uuid::parse(std::string_view text) {
  Uuid out;
  bool ok = false;
  if (text.size() == 32) {
    ok = parse_simple(text, out);
  } else if (text.size() == 36) {
    ok = parse_hyphenated(text, out);
  } else if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    ok = parse_hyphenated(text.substr(1, 36), out);
  } else if (text.size() == 45 && text.starts_with(kUrnPrefix)) {
    ok = parse_hyphenated(text.substr(kUrnPrefix.size()), out);
  }
  if (ok) return out;
  return make_error("UUID parsing failed: " + describe_failure(text));
}

Uuid Uuid::random_v4() {
  Uuid out;
  if (RAND_bytes(out.bytes.data(), static_cast<int>(out.bytes.size())) != 1) {
    // The OpenSSL generator could not seed; the system source still gives
    // unique ids.
    std::random_device device;
    for (auto& b : out.bytes) b = static_cast<uint8_t>(device());
  }
  // The high half of byte 6 becomes 4, the version, and the top two bits of byte 8 become 10, the
  // variant; 122 random bits remain.
  out.bytes[6] = static_cast<uint8_t>((out.bytes[6] & 0x0f) | 0x40);
  out.bytes[8] = static_cast<uint8_t>((out.bytes[8] & 0x3f) | 0x80);
  return out;
}

}  // namespace korvath

size_t std::hash<korvath::Uuid>::operator()(const korvath::Uuid& u) const noexcept {
  uint64_t hi = 0;
  uint64_t lo = 0;
  std::memcpy(&hi, u.bytes.data(), 8);
  std::memcpy(&lo, u.bytes.data() + 8, 8);
  // Multiplying one half first keeps two equal halves from cancelling to 0. The halves are read in
  // the machine's byte order, so the hash can differ between platforms.
  return static_cast<size_t>(hi ^ (lo * 0x9e3779b97f4a7c15ULL));
}
