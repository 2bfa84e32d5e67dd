// The sample game server as a child process on a free loopback port, for
// benchmarks that need a real game on the other end. Stopped on destruction.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace korvath::bench {

class GameServer {
 public:
  // Starts the server with port 0 and learns the real port from the first line it prints; it
  // returns only once that line has been read.
  GameServer() {
    std::vector<std::string> args{KORVATH_BINARY_DIR "/sample-game", "--port", "0"};
    std::vector<char*> argv;
    // These pointers lead into `args`, which must stay alive and unchanged until posix_spawn has
    // returned.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child keeps only the write end, as its standard output. The parent closes its own copy
    // of that end after the spawn, so a child that exits early ends the read below instead of
    // leaving it waiting.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) throw std::runtime_error("cannot start " + args[0]);
    std::string first;
    char c = 0;
    // Reads byte by byte up to the newline, waiting at most 10 seconds for each byte.
    pollfd ready{out[0], POLLIN, 0};
    while (::poll(&ready, 1, 10000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n') first += c;
    ::close(out[0]);
    if (first.rfind("port ", 0) != 0) throw std::runtime_error("sample-game did not start");
    // "port 4000" gives 4000.
    port_ = static_cast<uint16_t>(std::stoi(first.substr(5)));
  }
  ~GameServer() {
    ::kill(pid_, SIGTERM);
    // Waiting after the signal reaps the child, so no zombie process remains.
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  uint16_t port() const { return port_; }

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

}  // namespace korvath::bench
