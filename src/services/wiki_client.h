// The game wiki's client: title search through the wiki's OpenSearch interface
// and page download with the page's title picked out. Each call makes its own
// HTTP client and blocks its thread until the reply is read; nothing is kept
// between calls, so any thread may call at any time.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "host/app_handle.h"
#include "services/http_client.h"

namespace korvath {

inline constexpr std::string_view WIKI_BASE_URL = "https://wiki.threnmoor.com";
inline constexpr std::string_view WIKI_USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Korvath/0.9.1";
inline constexpr std::string_view WIKI_TITLE_SUFFIX = " - Threnmoor MUD Wiki";

inline constexpr std::chrono::milliseconds kWikiSearchDeadline{10'000};
inline constexpr std::chrono::milliseconds kWikiFetchDeadline{15'000};

// Longest replies read; a longer one fails like a cut connection.
inline constexpr std::size_t kMaxWikiSearchReplyBytes = 1024 * 1024;
inline constexpr std::size_t kMaxWikiPageBytes = 16 * 1024 * 1024;

struct WikiSearchResult {
  std::string title;
  std::string url;
  friend bool operator==(const WikiSearchResult&, const WikiSearchResult&) = default;
};

struct WikiPage {
  std::string title;
  std::string html;
  std::string url;  // the address asked for, not the one reached after redirects
};

// WIKI_BASE_URL, or KORVATH_WIKI_BASE_URL from the handle's environment when set
// and not empty (tests and mirrors); never ends in "/".
std::string wiki_base_url(const AppHandle& handle);

// The host part of a base address ("wiki.threnmoor.com").
std::string wiki_host(std::string_view base_url);

// An address on the wiki: an absolute URL with the base's scheme, host (letter
// case aside) and port. Path, query and fragment are free.
bool is_wiki_page_url(std::string_view url, std::string_view base_url);

// "URL must be from " + the wiki's host.
Error not_a_wiki_url(std::string_view base_url);

// Refuses a request whose address is not on the wiki at base_url (the check
// every redirect of a wiki request passes): "Redirect to {url} refused: URL
// must be from {host}".
RequestCheck wiki_request_check(std::string_view base_url);

// A client sending WIKI_USER_AGENT whose every request must be complete within
// the deadline and stay on the wiki at base_url, redirects included.
Result<HttpClient> build_wiki_client(std::string_view base_url, std::chrono::milliseconds deadline,
                                     std::size_t max_body_bytes);

// UTF-8 bytes; letters, digits and "-._~" stay, every other byte becomes %XX.
std::string percent_encode_query(std::string_view text);

// Group 1 of the first "<title>([^<]+)</title>" without WIKI_TITLE_SUFFIX at its
// end; "Untitled" when there is no such element.
std::string extract_wiki_title(std::string_view html);

// The pairs of an OpenSearch reply (element 1 titles, element 3 addresses);
// a reply of another shape gives none; text that is not JSON is an error.
Result<std::vector<WikiSearchResult>> parse_wiki_search_reply(std::string_view body);

// The commands' work, against the wiki at base_url.
Result<std::vector<WikiSearchResult>> search_wiki(std::string_view base_url, std::string_view query,
                                                  std::chrono::milliseconds deadline = kWikiSearchDeadline);
Result<WikiPage> fetch_wiki_page(std::string_view base_url, std::string_view url,
                                 std::chrono::milliseconds deadline = kWikiFetchDeadline);

// GETs a page with the given client and reads it as text; any status counts.
Result<std::string> read_wiki_page_text(HttpClient& client, std::string_view url);

std::string wiki_search_results_json(const std::vector<WikiSearchResult>& results);
std::string wiki_page_json(const WikiPage& page);

}  // namespace korvath
