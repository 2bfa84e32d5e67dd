// Misbehaving peers on 127.0.0.1 for connection tests: a port nobody listens on,
// a server that accepts and never reads, and a listener whose queue is full so
// that a further connection attempt hangs.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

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

}  // namespace korvath::testing
