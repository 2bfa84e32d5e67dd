// HttpServer: a small HTTP/1.1 server on 127.0.0.1 (any free port) for tests that need
// a real endpoint. It runs on its own thread; the handler is called on that thread, one
// request at a time. Destruction (or stop()) closes the port and joins the thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvath::test {

class HttpServer {
 public:
  struct Request {
    std::string method;  // "GET", "POST", ...
    std::string target;  // path and query as sent, e.g. "/check?x=1"
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
  };
  struct Response {
    int status = 200;
    std::string content_type = "text/plain";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // extra headers
  };
  using Handler = std::function<Response(const Request&)>;

  explicit HttpServer(Handler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  unsigned short port() const;
  // "http://127.0.0.1:PORT" followed by path.
  std::string url(const std::string& path = "/") const;
  // Closes the listening port and every open connection; idempotent.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvath::test
