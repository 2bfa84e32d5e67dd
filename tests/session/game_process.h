// The built sample game server as a child process on a free loopback port, with
// the record of every byte its clients sent (--record). Stopped when the object
// goes away.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace korvath::testing {

// The sample game's name prompt, left without a line end until the player answers.
inline const std::string kGameNamePrompt = "By what name do you wish to be known? Enter your name: ";

class GameProcess {
 public:
  explicit GameProcess(std::vector<std::string> options = {}) {
    std::vector<std::string> args{KORVATH_BINARY_DIR "/sample-game", "--port", "0", "--record",
                                  record_path()};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string log = (dir_ / "stderr.log").string();
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe failed";
      return;
    }
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      // The server ends with the test process, even when that one crashes.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(1);
      const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out[1], STDOUT_FILENO);
      if (err >= 0) ::dup2(err, STDERR_FILENO);
      ::close(out[0]);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    if (pid_ < 0) {
      ADD_FAILURE() << "fork failed";
      ::close(out[0]);
      return;
    }
    std::string first;
    char c = 0;
    pollfd ready{out[0], POLLIN, 0};
    while (::poll(&ready, 1, 10000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n') first += c;
    ::close(out[0]);
    EXPECT_EQ(first.rfind("port ", 0), 0u) << first;
    if (first.size() > 5) port_ = static_cast<uint16_t>(std::stoi(first.substr(5)));
  }
  ~GameProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  uint16_t port() const { return port_; }
  std::string connect_args() const {
    return R"({"host":"127.0.0.1","port":)" + std::to_string(port_) + "}";
  }

  // Every byte the server has received from its clients so far.
  std::string record() const {
    std::ifstream in(record_path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string record_path() const { return (dir_ / "record.bin").string(); }

  ScratchDir dir_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

}  // namespace korvath::testing
