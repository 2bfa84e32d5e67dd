/*
 * Searches a wiki and downloads its pages, keeping requests to the wiki's own scheme, host and
 * port. Addresses are split by libcurl's own parser, and one comparison serves both the test of
 * the caller's page address and the check given to the client for redirects. A search builds an
 * address, GETs it and picks title and address pairs from the JSON reply; a page fetch GETs the
 * page, decodes it to text and takes the title from it. Base addresses are expected without a
 * trailing slash, as wiki_base_url returns them.
 */
#include "services/wiki_client.h"

#include <curl/curl.h>
#include <strings.h>

#include <memory>
#include <optional>

#include "json/reader.h"
#include "json/writer.h"
#include "regex/regex.h"
#include "services/reply_text.h"

namespace korvath {

namespace {

struct UrlParts {
  std::string scheme;
  std::string host;
  std::string port;
};

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// A part libcurl cannot give comes back as "", which parse_absolute_url takes as a failure for
// scheme and host. The text belongs to libcurl's allocator, so it is copied and then released with
// curl_free.
std::string url_part(CURLU* url, CURLUPart part, unsigned flags) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return "";
  std::string out(text);
  curl_free(text);
  return out;
}

// Parsed the way libcurl will read the address when it sends the request.
std::optional<UrlParts> parse_absolute_url(std::string_view address) {
  // c_str() below would end at an inner NUL, and the address would be judged by its front part
  // alone.
  if (address.find('\0') != std::string_view::npos) return std::nullopt;
  std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
  if (!url) return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  UrlParts parts{url_part(url.get(), CURLUPART_SCHEME, 0), url_part(url.get(), CURLUPART_HOST, 0),
                 url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)};
  if (parts.scheme.empty() || parts.host.empty()) return std::nullopt;
  return parts;
}

bool same_ignoring_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

const Regex& title_pattern() {
  static const Regex pattern = *Regex::compile("<title>([^<]+)</title>");
  return pattern;
}

}  // namespace

std::string wiki_base_url(const AppHandle& handle) {
  std::optional<std::string> from_env = handle.variable("KORVATH_WIKI_BASE_URL");
  std::string base = from_env && !from_env->empty() ? std::move(*from_env) : std::string(WIKI_BASE_URL);
  while (base.ends_with('/')) base.pop_back();
  return base;
}

// A base that cannot be parsed is returned whole, so an error message can still name it.
std::string wiki_host(std::string_view base_url) {
  if (std::optional<UrlParts> parts = parse_absolute_url(base_url)) return parts->host;
  return std::string(base_url);
}

bool is_wiki_page_url(std::string_view url, std::string_view base_url) {
  std::optional<UrlParts> wiki = parse_absolute_url(base_url);
  std::optional<UrlParts> asked = parse_absolute_url(url);
  if (!wiki || !asked) return false;
  return asked->scheme == wiki->scheme && same_ignoring_case(asked->host, wiki->host) &&
         asked->port == wiki->port;
}

Error not_a_wiki_url(std::string_view base_url) {
  return make_error("URL must be from " + wiki_host(base_url));
}

RequestCheck wiki_request_check(std::string_view base_url) {
  // The check outlives this call, so it owns a copy of the base instead of holding the view.
  return [base = std::string(base_url)](std::string_view url) -> Status {
    if (is_wiki_page_url(url, base)) return {};
    return make_error("Redirect to " + std::string(url) + " refused: " + not_a_wiki_url(base).text);
  };
}

Result<HttpClient> build_wiki_client(std::string_view base_url, std::chrono::milliseconds deadline,
                                     std::size_t max_body_bytes) {
  HttpOptions options;
  options.request_check = wiki_request_check(base_url);
  options.total_timeout = deadline;
  options.max_body_bytes = max_body_bytes;
  options.headers.push_back("User-Agent: " + std::string(WIKI_USER_AGENT));
  return HttpClient::create(options);
}

std::string percent_encode_query(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Bytes are taken as unsigned so that the shift below yields an index from 0 to 15: 0xC3 gives
  // 12 and 3, hence "%C3".
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string extract_wiki_title(std::string_view html) {
  Match match;
  if (!title_pattern().search(html, &match)) return "Untitled";
  // The view points into html and is copied on return. "Sword - Threnmoor MUD Wiki" gives "Sword";
  // a title that is nothing but the suffix gives an empty string, not "Untitled".
  std::string_view title = *match.text(1);
  if (title.ends_with(WIKI_TITLE_SUFFIX)) title.remove_suffix(WIKI_TITLE_SUFFIX.size());
  return std::string(title);
}

Result<std::vector<WikiSearchResult>> parse_wiki_search_reply(std::string_view body) {
  KORVATH_TRY(json::Node reply, json::parse_any(body));
  std::vector<WikiSearchResult> results;
  if (!reply.is_array() || reply.items.size() < 2 || !reply.items[1].is_array()) return results;
  if (reply.items.size() < 4 || !reply.items[3].is_array()) return results;
  const std::vector<json::Node>& titles = reply.items[1].items;
  const std::vector<json::Node>& urls = reply.items[3].items;
  // Titles and addresses pair by index up to the shorter list. A pair with a non-string half is
  // skipped without shifting the later ones.
  for (size_t i = 0; i < titles.size() && i < urls.size(); ++i) {
    if (titles[i].is_string() && urls[i].is_string()) {
      results.push_back({titles[i].text, urls[i].text});
    }
  }
  return results;
}

Result<std::vector<WikiSearchResult>> search_wiki(std::string_view base_url, std::string_view query,
                                                  std::chrono::milliseconds deadline) {
  KORVATH_TRY(HttpClient client, build_wiki_client(base_url, deadline, kMaxWikiSearchReplyBytes));
  std::string address = std::string(base_url) +
                        "/w/api.php?action=opensearch&format=json&limit=8&search=" +
                        percent_encode_query(query);
  KORVATH_TRY(HttpResponse reply, client.get(address));
  if (!reply.body_ok()) return make_error(std::move(reply.body_error));
  return parse_wiki_search_reply(reply.body);
}

Result<std::string> read_wiki_page_text(HttpClient& client, std::string_view url) {
  KORVATH_TRY(HttpResponse reply, client.get(url));
  if (!reply.body_ok()) return make_error(std::move(reply.body_error));
  return decode_reply_text(reply.body, reply.content_type);
}

Result<WikiPage> fetch_wiki_page(std::string_view base_url, std::string_view url,
                                 std::chrono::milliseconds deadline) {
  // Tested before a client is made, so a foreign address costs no request.
  if (!is_wiki_page_url(url, base_url)) return not_a_wiki_url(base_url);
  KORVATH_TRY(HttpClient client, build_wiki_client(base_url, deadline, kMaxWikiPageBytes));
  KORVATH_TRY(std::string html, read_wiki_page_text(client, url));
  std::string title = extract_wiki_title(html);
  return WikiPage{std::move(title), std::move(html), std::string(url)};
}

std::string wiki_search_results_json(const std::vector<WikiSearchResult>& results) {
  json::Writer w(false);
  w.begin_array();
  for (const WikiSearchResult& r : results) {
    w.begin_object();
    w.key("title");
    w.string(r.title);
    w.key("url");
    w.string(r.url);
    w.end_object();
  }
  w.end_array();
  return w.take();
}

std::string wiki_page_json(const WikiPage& page) {
  json::Writer w(false);
  w.begin_object();
  w.key("title");
  w.string(page.title);
  w.key("html");
  w.string(page.html);
  w.key("url");
  w.string(page.url);
  w.end_object();
  return w.take();
}

}  // namespace korvath
