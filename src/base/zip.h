// Zip archives through libarchive: a writer that streams deflate entries into a
// file descriptor, and a reader over an archive held in memory that hands out
// each entry's bytes whole, or an error: a checksum mismatch (which libarchive
// only reports as a warning after the data) never yields data. The reader keeps
// to caps on the entry count and on unpacked sizes, so a small archive can never
// unpack without bound. Entry names are UTF-8. One reader or writer per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

struct archive;

namespace korvath {

class ZipWriter {
 public:
  // Starts an archive written to `fd`, which stays the caller's to close after
  // finish().
  static Result<ZipWriter> to_fd(int fd);

  ZipWriter(ZipWriter&& other) noexcept;
  ZipWriter& operator=(ZipWriter&&) = delete;
  ~ZipWriter();

  // Starts a regular-file entry of `size` bytes, compressed with deflate.
  Status begin_entry(std::string_view name, size_t size);
  // Appends to the entry begun last.
  Status write_data(std::string_view bytes);
  // Ends the last entry and writes the archive's directory.
  Status finish();

 private:
  explicit ZipWriter(struct archive* a) : a_(a) {}
  struct archive* a_;
};

// Why read_data failed: the entry could not be opened at all (compression
// method not supported, a passphrase needed), its data is damaged (checksum
// mismatch, broken compressed stream), or it unpacks past a ZipLimits cap.
enum class ZipDataFault { Unopenable, Damaged, TooLarge };

// What one reader may hand out. Entries count whether they are read or skipped;
// the sizes count decompressed bytes as they come, whatever the headers claim.
struct ZipLimits {
  std::size_t max_entries = 10'000;
  std::uint64_t max_entry_bytes = 64ull * 1024 * 1024;
  std::uint64_t max_total_bytes = 256ull * 1024 * 1024;
};

// An archive larger than everything it may unpack to is refused before it is
// read into memory: "the archive is larger than {cap}".
Status check_archive_size(std::uint64_t archive_bytes, const ZipLimits& limits);

class ZipReader {
 public:
  // Error: the bytes are not a zip archive (libarchive's description).
  static Result<ZipReader> open(std::string bytes, const ZipLimits& limits = {});

  ZipReader(ZipReader&& other) noexcept;
  ZipReader& operator=(ZipReader&&) = delete;
  ~ZipReader();

  // Moves to the next entry in archive order and answers its stored name;
  // nullopt after the last. A damaged header, an encrypted entry or one entry
  // more than max_entries is an error.
  Result<std::optional<std::string>> next_entry();
  // Whether the current entry is a regular file, not a folder, link or device.
  bool entry_is_file() const;
  // The current entry's decompressed bytes, whole. On failure nothing of the
  // entry is returned and `fault`, when given, tells which kind it was. Past
  // max_entry_bytes or max_total_bytes the read stops at the cap.
  Result<std::string> read_data(ZipDataFault* fault = nullptr);

 private:
  struct Impl;
  explicit ZipReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvath
