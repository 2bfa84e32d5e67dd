/*
 * Packs the files of one plugin folder into a zip that exists only in memory. The zip writer
 * streams into an anonymous memory file, one entry per accepted file, and the finished archive is
 * read back from the same descriptor. Files that do not qualify are skipped, but a failure to read
 * or write an accepted one ends the call with an error and no archive. A separate helper spells
 * bytes as a JSON array.
 */
#include "plugin/plugin_zip.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/zip.h"
#include "plugin/plugin_files.h"
#include "plugin/plugin_folder.h"

namespace korvath {

namespace fs = std::filesystem;

namespace {

std::string os_error_text(int error) { return std::system_category().message(error); }

// An anonymous file in memory that the zip writer streams into.
class MemoryFile {
 public:
  // A failure does not throw but leaves a negative descriptor, so the caller must check fd()
  // before use, while errno still holds the reason.
  MemoryFile() : fd_(::memfd_create("korvath-plugin-zip", MFD_CLOEXEC)) {}
  ~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  int fd() const { return fd_; }

  Result<std::string> contents() const {
    std::string bytes;
    char buffer[64 * 1024];
    // pread takes its own offset, so the file position the zip writer left behind does not matter.
    // An archive of 100000 bytes arrives as 65536, then 34464, then 0, which marks the end.
    for (off_t at = 0;;) {
      ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return make_error(os_error_text(errno));
      if (n == 0) return bytes;
      bytes.append(buffer, static_cast<size_t>(n));
      at += n;
    }
  }

 private:
  int fd_;
};

}  // namespace

Result<std::string> zip_plugin_dir(const fs::path& data_dir, std::string_view plugin_id, const PluginFileOps& ops,
                                   std::ostream& diagnostics) {
  if (!is_valid_plugin_id(plugin_id)) return make_error("Invalid plugin ID");
  const fs::path plugin_dir = plugins_dir(data_dir) / plugin_id;
  std::error_code ec;
  if (!fs::exists(plugin_dir, ec)) return make_error("Plugin not found");

  MemoryFile memory;
  if (memory.fd() < 0) return make_error("Zip error: " + os_error_text(errno));
  Result<ZipWriter> writer = ZipWriter::to_fd(memory.fd());
  if (!writer.ok()) return make_error("Zip error: " + writer.error());

  fs::directory_iterator it(plugin_dir, ec);
  if (ec) return make_error("Failed to read plugin dir: " + ec.message());
  std::error_code real_ec;
  // The folder's path with links resolved, so that the place a link leads to can be compared with
  // the real folder.
  const fs::path real_dir = fs::canonical(plugin_dir, real_ec);
  if (real_ec) return make_error("Failed to read plugin dir: " + real_ec.message());
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const fs::path name = it->path().filename();
    if (is_storage_file(name.native()) || !has_utf8_name(name)) continue;
    std::optional<fs::path> file = file_in_folder(*it, real_dir, "zip of " + std::string(plugin_id), diagnostics);
    if (!file) continue;
    Result<std::string> bytes = ops.read_file(*file);
    if (!bytes.ok()) return make_error("Failed to read " + name.string() + ": " + bytes.error());
    // The entry is begun with its size, so the file is read whole beforehand; the size and the
    // data then come from the same bytes even if the file changes on disk.
    Status begun = writer->begin_entry(name.string(), bytes->size());
    if (!begun.ok()) return make_error("Zip error: " + begun.error());
    Status written = writer->write_data(*bytes);
    if (!written.ok()) return make_error("Zip write error: " + written.error());
  }
  // Must come before the contents are read: a zip ends with its central directory, and without
  // that the archive cannot be opened.
  Status finished = writer->finish();
  if (!finished.ok()) return make_error("Zip finish error: " + finished.error());
  Result<std::string> archive = memory.contents();
  if (!archive.ok()) return make_error("Zip finish error: " + archive.error());
  return std::move(archive).value();
}

std::string byte_array_json(std::string_view bytes) {
  std::string out;
  // Room for the longest case: three digits and a comma per byte, plus the brackets. Three bytes
  // of 255 need 13 characters of the 14 reserved.
  out.reserve(bytes.size() * 4 + 2);
  out += '[';
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ',';
    // char may be signed; without the cast the byte 0xFF could come out as -1 instead of 255.
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  out += ']';
  return out;
}

}  // namespace korvath
