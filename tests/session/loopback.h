// Peers on 127.0.0.1 for connection tests: a port nobody listens on, a server
// that accepts and never reads, a listener whose queue is full so that a further
// connection attempt hangs, and a server that sends a fixed script of bytes.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace korvath::testing {

// A socket bound to a free loopback port (and listening when `backlog` >= 0).
inline int bound_socket(uint16_t& port, int backlog) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  if (backlog >= 0) {
    EXPECT_EQ(::listen(fd, backlog), 0);
  }
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  return fd;
}

// A loopback port with no listener: connecting is refused.
inline uint16_t closed_port() {
  uint16_t port = 0;
  ::close(bound_socket(port, -1));
  return port;
}

inline std::string connect_args(uint16_t port) {
  return R"({"host":"127.0.0.1","port":)" + std::to_string(port) + "}";
}

// Accepts one client and never reads from it, with a small receive buffer so that
// the client's writes block soon.
class SilentServer {
 public:
  SilentServer() {
    listener_ = bound_socket(port_, 1);
    const int small = 4096;
    ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  }
  ~SilentServer() {
    if (client_ >= 0) ::close(client_);
    ::close(listener_);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  uint16_t port() const { return port_; }
  // Takes the waiting client off the queue (it stays unread).
  void accept_client() {
    pollfd ready{listener_, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 10000), 1);
    client_ = ::accept(listener_, nullptr, nullptr);
    ASSERT_GE(client_, 0);
  }

 private:
  int listener_ = -1;
  int client_ = -1;
  uint16_t port_ = 0;
};

// Listens with a queue of one and fills it, so a further connect gets no answer.
class FullListener {
 public:
  FullListener() {
    listener_ = bound_socket(port_, 0);
    filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    EXPECT_EQ(::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  ~FullListener() {
    ::close(filler_);
    ::close(listener_);
  }
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;

  uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  int filler_ = -1;
  uint16_t port_ = 0;
};

// Accepts one client, sends it `script` (`repeat` times over) and keeps every byte
// the client sends. Stopping it never waits for a client that stopped reading.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::string script, size_t repeat = 1) : script_(std::move(script)), repeat_(repeat) {
    listener_ = bound_socket(port_, 1);
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  uint16_t port() const { return port_; }
  std::string received() const {
    std::lock_guard guard(m_);
    return received_;
  }

 private:
  // Waits for `fd` to be ready for `events`, looking at stop_ every 50 ms.
  bool ready(int fd, short events) const {
    while (!stop_) {
      pollfd ready{fd, events, 0};
      if (::poll(&ready, 1, 50) == 1) return true;
    }
    return false;
  }
  bool readable(int fd) const { return ready(fd, POLLIN); }
  void serve() {
    if (!readable(listener_)) return;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    for (size_t round = 0; round < repeat_; ++round) {
      for (size_t sent = 0; sent < script_.size();) {
        const ssize_t n = ready(client, POLLOUT) ? ::send(client, script_.data() + sent, script_.size() - sent,
                                                          MSG_DONTWAIT | MSG_NOSIGNAL)
                                                 : -1;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !stop_) continue;
        if (n <= 0) {
          round = repeat_;
          break;
        }
        sent += static_cast<size_t>(n);
      }
    }
    char buffer[4096];
    while (readable(client)) {
      const ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      std::lock_guard guard(m_);
      received_.append(buffer, static_cast<size_t>(n));
    }
    ::close(client);
  }

  std::string script_;
  size_t repeat_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex m_;
  std::string received_;
  std::thread thread_;
};

}  // namespace korvath::testing
