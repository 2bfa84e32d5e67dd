/*
 * Looks up environment variables and per-user folders, and launches programs: an opener as a child
 * process, or this same program again in place of the running one. The data, config and cache
 * folders share one lookup that goes through the injected environment and falls back to the home
 * folder. An empty result means that no usable base was found. Both launches keep descriptors
 * above 2 out of the new program, by closing them in the child or by marking them before the exec.
 */
#include "shell/desktop_services.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/product.h"

extern char** environ;

namespace korvath::shell {
namespace {

// Descriptors (listening sockets among them) must not survive into the new program.
void mark_descriptors_close_on_exec() {
  // One call covers every descriptor from 3 up. If it fails, the loop below marks them one by one
  // from the /proc listing. Marking instead of closing keeps them usable until an exec succeeds.
  if (close_range(3, UINT_MAX, CLOSE_RANGE_CLOEXEC) == 0) return;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    // Entry names are decimal descriptor numbers. 0 to 2 are left alone so the new program keeps
    // its standard streams.
    int fd = std::atoi(entry.path().filename().c_str());
    if (fd > 2) fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  }
}

}  // namespace

std::optional<std::string> ProcessEnvironment::variable(std::string_view name) const {
  const char* value = std::getenv(std::string(name).c_str());
  // An unset variable gives nullopt, while one set to nothing gives an empty string.
  if (value == nullptr) return std::nullopt;
  return value;
}

XdgPaths::XdgPaths(std::shared_ptr<const Environment> environment) : environment_(std::move(environment)) {}

std::optional<std::filesystem::path> XdgPaths::xdg_dir(std::string_view variable, const char* fallback) const {
  std::filesystem::path base;
  // With XDG_DATA_HOME=/d the base is /d; with "d" or an empty value it is home/.local/share.
  if (std::optional<std::string> value = environment_->variable(variable); value && value->starts_with('/')) {
    base = *value;
  } else {
    auto home = home_dir();
    if (!home) return std::nullopt;
    base = *home / fallback;
  }
  return base / kAppIdentifier;
}

std::optional<std::filesystem::path> XdgPaths::app_data_dir() const {
  return xdg_dir("XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> XdgPaths::app_config_dir() const {
  return xdg_dir("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> XdgPaths::app_local_data_dir() const { return app_data_dir(); }

std::optional<std::filesystem::path> XdgPaths::app_cache_dir() const {
  return xdg_dir("XDG_CACHE_HOME", ".cache");
}

std::optional<std::filesystem::path> XdgPaths::resource_dir() const {
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return exe.parent_path();
}

std::optional<std::filesystem::path> XdgPaths::home_dir() const {
  if (std::optional<std::string> home = environment_->variable("HOME"); home && home->starts_with('/')) return *home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr &&
                                                 entry->pw_dir[0] == '/') {
    return entry->pw_dir;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> XdgPaths::dev_dir() const {
  std::string_view dir = KORVATH_DEV_DIR;
  if (dir.empty()) return std::nullopt;
  return std::filesystem::path(dir);
}

Status XdgUrlOpener::open(std::string_view url) {
  std::string program = program_;
  std::string address(url);
  char* argv[] = {program.data(), address.data(), nullptr};
  // The handler (often a long-lived browser) must not inherit sockets or files.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  // The error comes back as the return value, not in errno. Success means that the opener was
  // started, not that it managed to open the address.
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return make_error(std::strerror(rc));
  // Some thread must wait for the child or it stays a zombie. A detached one lets open return at
  // once, and the loop retries when a signal interrupts the wait.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

ExecRestarter::ExecRestarter(std::vector<std::string> argv) : argv_(std::move(argv)) {}

void ExecRestarter::restart() {
  // A successful exec discards whatever stdio still holds in its buffers.
  std::fflush(nullptr);
  mark_descriptors_close_on_exec();
  std::vector<char*> argv;
  // The pointers lead into the strings of argv_, which stay in place until the exec; the null
  // entry ends the list.
  for (std::string& arg : argv_) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execv("/proc/self/exe", argv.data());
  // Reached only when execv failed, since on success it does not return. _Exit then ends the
  // process without running static destructors or exit handlers.
  std::fprintf(stderr, "[shell] restart failed: %s\n", std::strerror(errno));
  std::_Exit(1);
}

}  // namespace korvath::shell
