#include "base/zip.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <algorithm>
#include <utility>

namespace korvath {

namespace {

std::string archive_error_text(struct archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown archive error";
}

// libarchive converts entry names between the archive's character set and the
// calling thread's locale; a UTF-8 locale for the duration of each reader call
// keeps every stored UTF-8 name intact whatever locale the process runs in.
class Utf8LocaleScope {
 public:
  Utf8LocaleScope() {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8) previous_ = uselocale(utf8);
  }
  ~Utf8LocaleScope() {
    if (previous_) uselocale(previous_);
  }
  Utf8LocaleScope(const Utf8LocaleScope&) = delete;
  Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

 private:
  locale_t previous_ = static_cast<locale_t>(0);
};

// "64 MiB" for whole mebibytes, else the count of bytes.
std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

// ---- writer ----

Result<ZipWriter> ZipWriter::to_fd(int fd) {
  struct archive* a = archive_write_new();
  if (!a) return make_error("out of memory");
  ZipWriter writer(a);
  if (archive_write_set_format_zip(a) != ARCHIVE_OK ||
      archive_write_set_options(a, "zip:compression=deflate,zip:hdrcharset=UTF-8") != ARCHIVE_OK ||
      archive_write_set_bytes_in_last_block(a, 1) != ARCHIVE_OK ||  // no padding after the directory
      archive_write_open_fd(a, fd) != ARCHIVE_OK) {
    return make_error(archive_error_text(a));
  }
  return writer;
}

ZipWriter::ZipWriter(ZipWriter&& other) noexcept : a_(std::exchange(other.a_, nullptr)) {}

ZipWriter::~ZipWriter() {
  if (a_) archive_write_free(a_);
}

Status ZipWriter::begin_entry(std::string_view name, size_t size) {
  struct archive_entry* entry = archive_entry_new();
  if (!entry) return make_error("out of memory");
  archive_entry_update_pathname_utf8(entry, std::string(name).c_str());
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_size(entry, static_cast<la_int64_t>(size));
  int r = archive_write_header(a_, entry);
  archive_entry_free(entry);
  if (r != ARCHIVE_OK) return make_error(archive_error_text(a_));
  return {};
}

Status ZipWriter::write_data(std::string_view bytes) {
  while (!bytes.empty()) {
    la_ssize_t n = archive_write_data(a_, bytes.data(), bytes.size());
    if (n <= 0) return make_error(archive_error_text(a_));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Status ZipWriter::finish() {
  if (archive_write_close(a_) != ARCHIVE_OK) return make_error(archive_error_text(a_));
  return {};
}

// ---- reader ----

Status check_archive_size(std::uint64_t archive_bytes, const ZipLimits& limits) {
  if (archive_bytes > limits.max_total_bytes) {
    return make_error("the archive is larger than " + size_text(limits.max_total_bytes));
  }
  return {};
}

struct ZipReader::Impl {
  std::string bytes;  // libarchive reads from here; must not move while open
  struct archive* a = nullptr;
  ZipLimits limits;
  std::size_t entries_seen = 0;
  std::uint64_t bytes_handed_out = 0;
  std::string entry_name;
  la_int64_t declared_size = -1;  // the current entry's header size, -1 when unknown
  bool is_file = false;
  ~Impl() {
    if (a) archive_read_free(a);
  }
};

ZipReader::ZipReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipReader::ZipReader(ZipReader&& other) noexcept = default;
ZipReader::~ZipReader() = default;

Result<ZipReader> ZipReader::open(std::string bytes, const ZipLimits& limits) {
  Utf8LocaleScope locale;
  auto impl = std::make_unique<Impl>();
  impl->bytes = std::move(bytes);
  impl->limits = limits;
  impl->a = archive_read_new();
  if (!impl->a) return make_error("out of memory");
  // Both zip readers: the one that reads the central directory wins for a whole
  // archive; the streaming one also accepts an archive with no entries.
  archive_read_support_format_zip(impl->a);
  if (archive_read_open_memory(impl->a, impl->bytes.data(), impl->bytes.size()) != ARCHIVE_OK) {
    return make_error(archive_error_text(impl->a));
  }
  return ZipReader(std::move(impl));
}

Result<std::optional<std::string>> ZipReader::next_entry() {
  Utf8LocaleScope locale;
  struct archive_entry* entry = nullptr;
  int r = archive_read_next_header(impl_->a, &entry);
  if (r == ARCHIVE_EOF) return std::optional<std::string>{};
  if (++impl_->entries_seen > impl_->limits.max_entries) {
    return make_error("the archive holds more than " + std::to_string(impl_->limits.max_entries) + " entries");
  }
  // A warning here concerns a name in a legacy character set; its bytes are
  // taken as they are.
  if (r < ARCHIVE_WARN) return make_error(archive_error_text(impl_->a));
  if (archive_entry_is_encrypted(entry)) return make_error("encrypted entries are not supported");
  const char* name = archive_entry_pathname_utf8(entry);
  if (!name) name = archive_entry_pathname(entry);
  if (!name) return make_error("entry without a name");
  impl_->entry_name = name;
  impl_->declared_size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
  impl_->is_file = archive_entry_filetype(entry) == AE_IFREG;
  return std::optional<std::string>{impl_->entry_name};
}

bool ZipReader::entry_is_file() const { return impl_->is_file; }

Result<std::string> ZipReader::read_data(ZipDataFault* fault) {
  Utf8LocaleScope locale;
  const ZipLimits& limits = impl_->limits;
  const std::uint64_t total_left = limits.max_total_bytes - std::min(limits.max_total_bytes, impl_->bytes_handed_out);
  const std::uint64_t cap = std::min(limits.max_entry_bytes, total_left);
  auto too_large = [&]() -> Error {
    if (fault) *fault = ZipDataFault::TooLarge;
    if (cap == limits.max_entry_bytes) {
      return make_error(impl_->entry_name + " unpacks to more than " + size_text(limits.max_entry_bytes));
    }
    return make_error("the archive unpacks to more than " + size_text(limits.max_total_bytes));
  };
  // A header that admits to more is refused before any decompression.
  if (impl_->declared_size >= 0 && static_cast<std::uint64_t>(impl_->declared_size) > cap) return too_large();

  std::string out;
  char buffer[64 * 1024];
  bool delivered = false;
  for (;;) {
    la_ssize_t n = archive_read_data(impl_->a, buffer, sizeof buffer);
    if (n == 0) {
      impl_->bytes_handed_out += out.size();
      return out;
    }
    if (n > 0) {
      if (out.size() + static_cast<size_t>(n) > cap) return too_large();
      out.append(buffer, static_cast<size_t>(n));
      delivered = true;
      continue;
    }
    // Every negative answer fails the entry, the checksum warning included.
    if (fault) {
      *fault = (n == ARCHIVE_FAILED && !delivered) ? ZipDataFault::Unopenable : ZipDataFault::Damaged;
    }
    return make_error(archive_error_text(impl_->a));
  }
}

}  // namespace korvath
