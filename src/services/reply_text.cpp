/*
 * Decodes an HTTP body into UTF-8: content_type_charset takes the label out of the header,
 * iconv_name maps it to an encoding or to nothing, and convert runs iconv. A byte-order mark
 * overrides the label before convert is called. With no encoding, or one iconv does not know, the
 * body goes to decode_utf8_lossy instead, so decoding has no failure result. The functions share
 * no state; each conversion opens and closes its own descriptor.
 */
#include "services/reply_text.h"

#include <iconv.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "base/utf8.h"

namespace korvath {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool is_utf8_label(std::string_view name) {
  return equals_ignoring_case(name, "utf-8") || equals_ignoring_case(name, "utf8") ||
         equals_ignoring_case(name, "unicode-1-1-utf-8");
}

// Web browsers read these labels as windows-1252; so do we.
bool is_latin1_label(std::string_view name) {
  static constexpr std::array<std::string_view, 16> kLabels = {
      "ascii",       "us-ascii", "iso-8859-1", "iso8859-1", "iso_8859-1", "iso88591",
      "latin1",      "l1",       "cp1252",     "x-cp1252",  "windows-1252", "cp819",
      "ibm819",      "iso-ir-100", "csisolatin1", "iso_8859-1:1987"};
  return std::any_of(kLabels.begin(), kLabels.end(),
                     [&](std::string_view label) { return equals_ignoring_case(name, label); });
}

// Only plain names reach iconv: no paths, no "//" suffixes, nothing long.
bool is_plain_charset_name(std::string_view name) {
  if (name.empty() || name.size() > 40) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_' || c == '.' || c == ':';
  });
}

// The iconv name for a label, or nullopt for UTF-8 (also for unknown labels).
std::optional<std::string> iconv_name(std::string_view label) {
  // An unknown but plain label is not caught here: it is passed on, iconv_open refuses it, and
  // decode_reply_text then falls back to UTF-8.
  if (label.empty() || is_utf8_label(label) || !is_plain_charset_name(label)) return std::nullopt;
  if (is_latin1_label(label)) return "WINDOWS-1252";
  // Bare utf-16 is read as little-endian; a body that starts with a big-endian mark replaces this
  // choice in decode_reply_text.
  if (equals_ignoring_case(label, "utf-16")) return "UTF-16LE";
  return std::string(label);
}

// Converts with iconv; each byte that does not convert becomes one U+FFFD.
// nullopt when iconv does not know the encoding.
std::optional<std::string> convert(std::string_view body, const std::string& from) {
  iconv_t cd = iconv_open("UTF-8", from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  out.reserve(body.size() + body.size() / 2);
  std::array<char, 4096> chunk;
  char* in = const_cast<char*>(body.data());
  size_t in_left = body.size();
  // A pass fills at most one chunk. iconv moves in and in_left past what it converted, so a full
  // chunk (E2BIG) just goes round again with an empty one. The three bytes 41 00 42 read as
  // UTF-16LE give "A", then one U+FFFD for the lone 42.
  while (in_left > 0) {
    char* dst = chunk.data();
    size_t dst_left = chunk.size();
    size_t rc = iconv(cd, &in, &in_left, &dst, &dst_left);
    out.append(chunk.data(), chunk.size() - dst_left);
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // An invalid or cut-off sequence: replace one byte and go on after it.
    out += kReplacement;
    ++in;
    --in_left;
    // Puts the descriptor back in its initial shift state, so that in a stateful encoding the
    // broken sequence does not affect the bytes after it.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* dst = chunk.data();
  size_t dst_left = chunk.size();
  // A null input makes iconv write out anything it still holds back; without this the end of the
  // text could be lost.
  iconv(cd, nullptr, nullptr, &dst, &dst_left);
  out.append(chunk.data(), chunk.size() - dst_left);
  iconv_close(cd);
  return out;
}

}  // namespace

std::string content_type_charset(std::string_view content_type) {
  size_t semicolon = content_type.find(';');
  while (semicolon != std::string_view::npos) {
    std::string_view rest = content_type.substr(semicolon + 1);
    size_t next = rest.find(';');
    std::string_view param = trim(rest.substr(0, next));
    size_t eq = param.find('=');
    if (eq != std::string_view::npos && equals_ignoring_case(trim(param.substr(0, eq)), "charset")) {
      std::string_view value = trim(param.substr(eq + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return std::string(value);
    }
    // next counts from the start of rest, so semicolon + 1 is added to turn it back into a
    // position in content_type.
    semicolon = next == std::string_view::npos ? next : semicolon + 1 + next;
  }
  return "";
}

std::string decode_reply_text(std::string_view body, std::string_view content_type) {
  std::optional<std::string> from = iconv_name(content_type_charset(content_type));
  if (body.starts_with("\xEF\xBB\xBF")) {
    body.remove_prefix(3);
    from.reset();
  } else if (body.starts_with("\xFF\xFE")) {
    body.remove_prefix(2);
    from = "UTF-16LE";
  } else if (body.starts_with("\xFE\xFF")) {
    body.remove_prefix(2);
    from = "UTF-16BE";
  }
  if (from) {
    if (std::optional<std::string> text = convert(body, *from)) return *std::move(text);
  }
  return decode_utf8_lossy(body);
}

}  // namespace korvath
