// Small helpers for plugin-folder tests: writing and reading files with their
// folders and modification times, listing folders, and manifests of one line.
// Header-only.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvath::testing {

inline void put_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A fixed time in the past plus `seconds`; its nanoseconds show that times are
// kept at full resolution.
inline std::filesystem::file_time_type past_time(int seconds) {
  static const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 30);
  return base + std::chrono::seconds(seconds) + std::chrono::nanoseconds(123);
}

// put_file, then the file's modification time set to `time`.
inline void put_file_at(const std::filesystem::path& path, const std::string& bytes,
                        std::filesystem::file_time_type time) {
  put_file(path, bytes);
  std::filesystem::last_write_time(path, time);
}

inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file below `dir` (relative name -> content); a link shows as "-> target".
inline std::map<std::string, std::string> tree(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), dir).string();
    if (it->is_symlink()) files[name] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_regular_file()) files[name] = file_text(it->path());
  }
  return files;
}

// The names directly in `dir`, in listing order.
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

// {"id":ID,"name":"Plugin ID","version":VERSION EXTRA}
inline std::string manifest_text(const std::string& id, const std::string& extra = "",
                                 const std::string& version = "1.0.0") {
  return R"({"id":")" + id + R"(","name":"Plugin )" + id + R"(","version":")" + version + "\"" + extra + "}";
}

// A plugin folder `dir` with that manifest and an index.js.
inline void put_plugin(const std::filesystem::path& dir, const std::string& id, const std::string& extra = "",
                       const std::string& version = "1.0.0") {
  put_file(dir / "manifest.json", manifest_text(id, extra, version));
  put_file(dir / "index.js", "// " + id + " " + version + "\n");
}

}  // namespace korvath::testing
