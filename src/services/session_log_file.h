// The open session log: an unbuffered file descriptor that every write hands
// straight to the operating system. Owned by AppState and used under its lock;
// moving or destroying it closes the file.
#pragma once

#include <filesystem>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace korvath {

class SessionLogFile {
 public:
  // Takes ownership of an open, writable descriptor.
  SessionLogFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  SessionLogFile(SessionLogFile&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}
  SessionLogFile& operator=(SessionLogFile&& other) noexcept;
  SessionLogFile(const SessionLogFile&) = delete;
  SessionLogFile& operator=(const SessionLogFile&) = delete;
  ~SessionLogFile();

  // Writes all of `bytes`; the error carries the operating system's description.
  Status write(std::string_view bytes);
  const std::filesystem::path& path() const { return path_; }

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

}  // namespace korvath
