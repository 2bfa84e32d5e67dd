// Hand-built zip archives for tests: entries stored, or compressed with bzip2 or
// zstd (the streams made by libarchive's own filters), with the means to damage
// them (a flipped data byte under the right checksum, the encryption flag).
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvath::testing {

// WavPack (97) is a method no reader here knows; its bytes are stored as given.
enum class ZipMethod : uint16_t { Stored = 0, Bzip2 = 12, Zstd = 93, WavPack = 97 };

struct RawZipEntry {
  std::string name;
  std::string data;
  ZipMethod method = ZipMethod::Stored;
  bool encrypted = false;  // sets the "traditional encryption" flag bit
  bool flip_byte = false;  // damages the stored bytes after the checksum is taken
  // When set, the entry is marked as made on Unix with this file mode (0120777: a
  // link whose target is `data`).
  uint32_t unix_mode = 0;
};

inline uint32_t crc32_of(const std::string& s) {
  uint32_t c = 0xffffffffu;
  for (unsigned char b : s) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// One bare compressed stream of `data` (no archive around it).
inline std::string compress_stream(const std::string& data, ZipMethod method) {
  struct archive* a = archive_write_new();
  archive_write_set_format_raw(a);
  int r = method == ZipMethod::Zstd ? archive_write_add_filter_zstd(a) : archive_write_add_filter_bzip2(a);
  if (r != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
  std::vector<char> buffer(data.size() * 2 + 4096);
  size_t used = 0;
  archive_write_set_bytes_in_last_block(a, 1);
  archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
  struct archive_entry* e = archive_entry_new();
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
  archive_write_header(a, e);
  archive_write_data(a, data.data(), data.size());
  archive_write_close(a);
  archive_write_free(a);
  archive_entry_free(e);
  return std::string(buffer.data(), used);
}

inline std::string build_zip(const std::vector<RawZipEntry>& entries) {
  auto put16 = [](std::string& o, uint16_t v) {
    o += static_cast<char>(v & 0xff);
    o += static_cast<char>(v >> 8);
  };
  auto put32 = [](std::string& o, uint32_t v) {
    for (int i = 0; i < 4; ++i) o += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  std::string out, directory;
  for (const RawZipEntry& e : entries) {
    bool compressed = e.method == ZipMethod::Bzip2 || e.method == ZipMethod::Zstd;
    std::string stored = compressed ? compress_stream(e.data, e.method) : e.data;
    if (e.flip_byte) stored[0] = static_cast<char>(stored[0] ^ 0x01);
    uint16_t flags = e.encrypted ? 1 : 0;
    auto method = static_cast<uint16_t>(e.method);
    uint32_t offset = static_cast<uint32_t>(out.size());
    uint32_t crc = crc32_of(e.data);
    auto common = [&](std::string& o) {
      put16(o, flags);
      put16(o, method);
      put16(o, 0);       // time
      put16(o, 0x21);    // date: 1980-01-01
      put32(o, crc);
      put32(o, static_cast<uint32_t>(stored.size()));
      put32(o, static_cast<uint32_t>(e.data.size()));
      put16(o, static_cast<uint16_t>(e.name.size()));
      put16(o, 0);       // extra length
    };
    put32(out, 0x04034b50);
    put16(out, 20);
    common(out);
    out += e.name;
    out += stored;

    put32(directory, 0x02014b50);
    put16(directory, e.unix_mode ? 0x0314 : 20);  // made by: Unix, or MS-DOS
    put16(directory, 20);
    common(directory);
    put16(directory, 0);  // comment length
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, e.unix_mode << 16);  // external attributes
    put32(directory, offset);
    directory += e.name;
  }
  uint32_t directory_offset = static_cast<uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint16_t>(entries.size()));
  put16(out, static_cast<uint16_t>(entries.size()));
  put32(out, static_cast<uint32_t>(directory.size()));
  put32(out, directory_offset);
  put16(out, 0);
  return out;
}

}  // namespace korvath::testing
