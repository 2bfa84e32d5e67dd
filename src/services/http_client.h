// The outgoing HTTP client (libcurl): every request the back end makes goes through
// here. Blocking; each call uses its own easy handle, so calls on different threads
// share nothing. Only http and https, at most 10 redirects, the system proxy settings.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace korvath {

// Checks the address of a request before it is sent; an error refuses it.
using RequestCheck = std::function<Status(std::string_view url)>;

// Per-request limits and headers. A zero duration means no deadline of that kind.
struct HttpOptions {
  // Connecting, sending and receiving the complete reply headers.
  std::chrono::milliseconds headers_timeout{0};
  // Reading the body, counted from the moment the reply headers are complete.
  std::chrono::milliseconds body_timeout{0};
  // The whole exchange, redirects included.
  std::chrono::milliseconds total_timeout{0};
  // A longer body ends the read with an error.
  std::size_t max_body_bytes = 32 * 1024 * 1024;
  // Sent as given ("Name: value"); nothing else is added besides libcurl's defaults.
  std::vector<std::string> headers;
  // When set, called with the address of every request of the exchange (the
  // first and each redirect's) once its connection is made and before anything
  // is sent; its error ends the call, which fails with that text.
  RequestCheck request_check;
};

struct HttpResponse {
  long status = 0;
  std::string content_type;  // as sent; empty when the reply had none
  std::string body;          // what arrived; partial when body_error is set
  // Set when the reply headers arrived but the body could not be read whole
  // (connection cut, body deadline, size cap).
  std::string body_error;
  bool body_ok() const { return body_error.empty(); }
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

// One client for one request. create() fails when libcurl cannot give a handle
// configured as above; the request then fails only with request errors.
class HttpClient {
 public:
  static Result<HttpClient> create(const HttpOptions& options);

  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // Replace the body cap and the request check for the following requests of
  // this client.
  void set_max_body_bytes(std::size_t bytes);
  void set_request_check(RequestCheck check);

  // Any status counts as a reply. Errors are libcurl's description of the failure.
  Result<HttpResponse> get(std::string_view url);
  // POST with the fields as an application/x-www-form-urlencoded body.
  Result<HttpResponse> post_form(std::string_view url, const FormFields& fields);

 private:
  struct Impl;
  explicit HttpClient(std::unique_ptr<Impl> impl);
  Result<HttpResponse> perform(std::string_view url);

  std::unique_ptr<Impl> impl_;
};

Result<HttpResponse> http_get(std::string_view url, const HttpOptions& options);
Result<HttpResponse> http_post_form(std::string_view url, const FormFields& fields,
                                    const HttpOptions& options);

// name=value pairs joined by "&"; a blank as "+"; every byte but ASCII letters,
// digits and "*-._" as %XX (upper-case hexadecimal).
std::string form_urlencode(const FormFields& fields);

}  // namespace korvath
