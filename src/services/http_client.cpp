// libcurl driven through a private multi handle, so that the deadline for the reply
// headers and the one for the body (which starts when the headers are complete) are
// kept to the millisecond; libcurl keeps the connect and total deadlines itself.
#include "services/http_client.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <charconv>
#include <optional>

namespace korvath {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// libcurl's description of the code, then the detail of its error buffer (which
// often repeats the description at its end; that repeat is dropped).
std::string describe(CURLcode code, std::string_view detail) {
  // With "Timeout was reached" as the description, the detail "abc: Timeout was reached" loses its
  // tail and the two are joined as "Timeout was reached: abc". The 2 stands for the ": " before
  // the repeat. A detail equal to the description adds nothing.
  std::string text = curl_easy_strerror(code);
  if (detail.ends_with(": " + text)) detail.remove_suffix(text.size() + 2);
  if (!detail.empty() && detail != text) text += ": " + std::string(detail);
  return text;
}

Status global_init() {
  // The static makes the initialisation run once even when several threads arrive together, and
  // its result is kept, so a failure is reported to every later caller too.
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) return make_error(curl_easy_strerror(code));
  return {};
}

// Detaches the easy handle before the multi handle is destroyed, on every way out of run(). The
// easy handle belongs to Impl and lives on, ready to join a new multi handle in the next run.
struct MultiDeleter {
  CURL* easy;
  void operator()(CURLM* multi) const {
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
  }
};

}  // namespace

// libcurl holds this object's address as callback data, so it must not move in memory. HttpClient
// keeps it behind a unique_ptr, and moving a client leaves the address as it was.
struct HttpClient::Impl {
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  HttpOptions options;
  char error_buffer[CURL_ERROR_SIZE] = {};
  // libcurl does not copy the post data it is pointed to, so the encoded form has to live here
  // until the transfer ends.
  std::string post_body;

  // State of the running transfer.
  HttpResponse response;
  bool headers_done = false;  // the headers of the final reply are complete
  int block_status = 0;       // status of the reply whose headers are arriving
  bool has_location = false;
  Clock::time_point headers_done_at;
  bool over_cap = false;
  std::string refused;  // the request check's text when it refused a request

  // The easy handle goes first because it still refers to the header list. Either may be null when
  // create() stopped half-way.
  ~Impl() {
    if (easy) curl_easy_cleanup(easy);
    if (header_list) curl_slist_free_all(header_list);
  }

  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Impl*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      // A new reply (after a redirect or an interim 1xx) starts its headers afresh.
      self->headers_done = false;
      self->has_location = false;
      self->block_status = 0;
      size_t space = line.find(' ');
      // In "HTTP/1.1 200 OK" the digits after the first blank give 200. If no number can be read
      // there, the status stays 0, which counts as neither interim nor followed.
      if (space != std::string_view::npos) {
        std::from_chars(line.data() + space + 1, line.data() + line.size(), self->block_status);
      }
    } else if (line.size() >= 9 && strncasecmp(line.data(), "location:", 9) == 0) {
      self->has_location = true;
    } else if (line == "\r\n" || line == "\n") {
      // Only the reply that ends the exchange counts: not an interim 1xx, not a
      // redirect that is about to be followed.
      int s = self->block_status;
      bool interim = s >= 100 && s < 200;
      // A 301 with a location therefore leaves headers_done false until the next reply's blank
      // line, while a 302 without one ends the exchange itself.
      bool followed = s >= 300 && s < 400 && s != 304 && s != 305 && s != 306 && self->has_location;
      if (!interim && !followed) {
        self->headers_done = true;
        self->headers_done_at = Clock::now();
      }
    }
    // libcurl aborts the transfer if a callback reports fewer bytes than it was given, so lines of
    // no interest are acknowledged as well.
    return size * count;
  }

  // Runs before each request of the exchange is sent; the effective address is
  // then the one libcurl is about to ask for, redirects included.
  static int on_request(void* user, char*, char*, int, int) {
    auto* self = static_cast<Impl*>(user);
    if (!self->options.request_check) return CURL_PREREQFUNC_OK;
    char* url = nullptr;
    curl_easy_getinfo(self->easy, CURLINFO_EFFECTIVE_URL, &url);
    Status allowed = self->options.request_check(url ? url : "");
    if (allowed.ok()) return CURL_PREREQFUNC_OK;
    // libcurl itself reports only that a callback aborted, so the reason is kept for run() to
    // return.
    self->refused = allowed.error();
    return CURL_PREREQFUNC_ABORT;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Impl*>(user);
    size_t n = size * count;
    // A body of exactly the cap is accepted. With a cap of 10 and 8 bytes held, a chunk of 2 fits,
    // while a chunk of 3 is refused whole and the body stays at 8. Returning 0 makes libcurl stop
    // with a write error, for which run() puts the cap's own text.
    if (self->response.body.size() + n > self->options.max_body_bytes) {
      self->over_cap = true;
      return 0;
    }
    self->response.body.append(data, n);
    return n;
  }

  // Runs once per client. The options stay on the easy handle for all its requests, and the first
  // one libcurl rejects ends the setup.
  Status configure() {
    auto set = [this](CURLoption option, auto value) -> Status {
      CURLcode code = curl_easy_setopt(easy, option, value);
      if (code != CURLE_OK) return make_error(curl_easy_strerror(code));
      return {};
    };
    KORVATH_CHECK(set(CURLOPT_ERRORBUFFER, error_buffer));
    // Keeps libcurl from using signals for its timeouts, which would not work well with requests
    // on several threads.
    KORVATH_CHECK(set(CURLOPT_NOSIGNAL, 1L));
    KORVATH_CHECK(set(CURLOPT_PROTOCOLS_STR, "http,https"));
    KORVATH_CHECK(set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    KORVATH_CHECK(set(CURLOPT_FOLLOWLOCATION, 1L));
    KORVATH_CHECK(set(CURLOPT_MAXREDIRS, 10L));
    // Otherwise a proxy's answer to CONNECT would reach on_header() and could pass for the final
    // reply, starting the body deadline too early.
    KORVATH_CHECK(set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    KORVATH_CHECK(set(CURLOPT_HEADERFUNCTION, &Impl::on_header));
    KORVATH_CHECK(set(CURLOPT_HEADERDATA, this));
    KORVATH_CHECK(set(CURLOPT_WRITEFUNCTION, &Impl::on_body));
    KORVATH_CHECK(set(CURLOPT_WRITEDATA, this));
    KORVATH_CHECK(set(CURLOPT_PREREQFUNCTION, &Impl::on_request));
    KORVATH_CHECK(set(CURLOPT_PREREQDATA, this));
    if (options.headers_timeout.count() > 0) {
      // Connecting is part of waiting for the headers.
      KORVATH_CHECK(
          set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.headers_timeout.count())));
    }
    if (options.total_timeout.count() > 0) {
      KORVATH_CHECK(set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count())));
    }
    for (const std::string& header : options.headers) {
      // A failed append returns null and leaves the old list intact, so header_list is replaced
      // only after the check and the destructor can still free it.
      curl_slist* grown = curl_slist_append(header_list, header.c_str());
      if (!grown) return make_error(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
      header_list = grown;
    }
    if (header_list) KORVATH_CHECK(set(CURLOPT_HTTPHEADER, header_list));
    return {};
  }

  // The deadline that applies now: headers first, then the body.
  std::optional<Clock::time_point> deadline(Clock::time_point start) const {
    // Both deadlines are fixed points in time: redirects do not restart the one for the headers,
    // and arriving data does not extend the one for the body. A zero duration leaves its phase
    // without a deadline here.
    if (!headers_done && options.headers_timeout.count() > 0)
      return start + options.headers_timeout;
    if (headers_done && options.body_timeout.count() > 0)
      return headers_done_at + options.body_timeout;
    return std::nullopt;
  }

  std::string deadline_text() const {
    std::string detail =
        headers_done
            ? "reply body not read within " + std::to_string(options.body_timeout.count()) + " ms"
            : "no reply headers within " + std::to_string(options.headers_timeout.count()) + " ms";
    return describe(CURLE_OPERATION_TIMEDOUT, detail);
  }

  Result<HttpResponse> run(std::string_view url) {
    // A client can be used again, so everything the callbacks wrote during the last transfer is
    // cleared first.
    response = HttpResponse{};
    headers_done = false;
    block_status = 0;
    has_location = false;
    over_cap = false;
    refused.clear();
    error_buffer[0] = '\0';

    // c_str() would end at the NUL, and a shorter address than the caller gave would be requested.
    if (url.find('\0') != std::string_view::npos) {
      return make_error(describe(CURLE_URL_MALFORMAT, "the address holds a NUL character"));
    }
    // libcurl copies the address, so the temporary string may end with this statement.
    CURLcode code = curl_easy_setopt(easy, CURLOPT_URL, std::string(url).c_str());
    if (code != CURLE_OK) return make_error(describe(code, error_buffer));

    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init(), MultiDeleter{easy});
    if (!multi) return make_error(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    CURLMcode mcode = curl_multi_add_handle(multi.get(), easy);
    if (mcode != CURLM_OK) return make_error(curl_multi_strerror(mcode));

    const Clock::time_point start = Clock::now();
    std::string failure;
    for (;;) {
      int running = 0;
      // Each round lets libcurl do what it can without blocking, then looks for the end, then for
      // a missed deadline, and only then sleeps. Headers that arrive in this call thus switch to
      // the body deadline before the time is compared.
      mcode = curl_multi_perform(multi.get(), &running);
      if (mcode != CURLM_OK) return make_error(curl_multi_strerror(mcode));
      if (running == 0) {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
          if (message->msg == CURLMSG_DONE) code = message->data.result;
        }
        // The more specific causes come first: after a refusal or an oversized body, code holds
        // only libcurl's general error for a callback that stopped it.
        if (!refused.empty()) {
          failure = std::move(refused);
        } else if (over_cap) {
          failure = "reply body larger than " + std::to_string(options.max_body_bytes) + " bytes";
        } else if (code != CURLE_OK) {
          failure = describe(code, error_buffer);
        }
        break;
      }
      std::optional<Clock::time_point> due = deadline(start);
      Clock::time_point now = Clock::now();
      if (due && now >= *due) {
        failure = deadline_text();
        break;
      }
      long wait_ms = 1000;
      if (due) {
        // Rounding up keeps the last fraction of a millisecond from becoming a zero wait that
        // spins: 0.4 ms left waits 1 ms, and 2500 ms left waits 1000 ms before the next look.
        // Network activity ends the wait sooner.
        auto left = std::chrono::ceil<milliseconds>(*due - now).count();
        wait_ms = std::clamp<long>(static_cast<long>(left), 1, 1000);
      }
      mcode = curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait_ms), nullptr);
      if (mcode != CURLM_OK) return make_error(curl_multi_strerror(mcode));
    }

    // Before the final headers are complete a failure is an error of the call. Afterwards it
    // travels in body_error, beside the status and the part of the body that arrived.
    if (!failure.empty() && !headers_done) return make_error(std::move(failure));
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    const char* content_type = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type) {
      // The pointer belongs to the easy handle, so the text is copied out of it.
      response.content_type = content_type;
    }
    response.body_error = std::move(failure);
    return std::move(response);
  }
};

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
// The destructor and the moves are defined here because Impl is an incomplete type in the header.
HttpClient::~HttpClient() = default;

Result<HttpClient> HttpClient::create(const HttpOptions& options) {
  KORVATH_CHECK(global_init());
  auto impl = std::make_unique<Impl>();
  // The options must be in place before configure(), which reads the timeouts and headers from
  // them.
  impl->options = options;
  impl->easy = curl_easy_init();
  if (!impl->easy) return make_error("libcurl could not create a handle");
  KORVATH_CHECK(impl->configure());
  return HttpClient(std::move(impl));
}

// Works without another configure() because on_body() reads the cap at each chunk; the timeouts
// for connecting and for the whole exchange were handed to libcurl once.
void HttpClient::set_max_body_bytes(std::size_t bytes) { impl_->options.max_body_bytes = bytes; }

void HttpClient::set_request_check(RequestCheck check) { impl_->options.request_check = std::move(check); }

Result<HttpResponse> HttpClient::get(std::string_view url) {
  // Puts the handle back to GET in case an earlier request of this client was a post.
  curl_easy_setopt(impl_->easy, CURLOPT_HTTPGET, 1L);
  return impl_->run(url);
}

Result<HttpResponse> HttpClient::post_form(std::string_view url, const FormFields& fields) {
  impl_->post_body = form_urlencode(fields);
  // With the size given, libcurl does not measure the text itself. Setting the fields below also
  // turns the request into a POST.
  curl_easy_setopt(impl_->easy, CURLOPT_POSTFIELDSIZE_LARGE,
                   static_cast<curl_off_t>(impl_->post_body.size()));
  curl_easy_setopt(impl_->easy, CURLOPT_POSTFIELDS, impl_->post_body.c_str());
  return impl_->run(url);
}

Result<HttpResponse> http_get(std::string_view url, const HttpOptions& options) {
  KORVATH_TRY(HttpClient client, HttpClient::create(options));
  return client.get(url);
}

Result<HttpResponse> http_post_form(std::string_view url, const FormFields& fields,
                                    const HttpOptions& options) {
  KORVATH_TRY(HttpClient client, HttpClient::create(options));
  return client.post_form(url, fields);
}

std::string form_urlencode(const FormFields& fields) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  auto append = [&out](std::string_view text) {
    // The bytes are taken as unsigned so that c >> 4 stays within 0 to 15 for non-ASCII text. "a
    // b&c" becomes "a+b%26c", and the UTF-8 bytes C3 A9 become "%C3%A9".
    for (unsigned char c : text) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
          c == '-' || c == '.' || c == '_') {
        out += static_cast<char>(c);
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
      }
    }
  };
  bool first = true;
  for (const auto& [name, value] : fields) {
    if (!first) out += '&';
    first = false;
    append(name);
    out += '=';
    append(value);
  }
  return out;
}

}  // namespace korvath
