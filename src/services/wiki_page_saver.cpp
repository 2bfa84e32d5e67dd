/*
 * Downloads a wiki page and rewrites its image tags so that the pictures travel inside the HTML.
 * One client fetches the page under the wiki address check and then, with that check removed, the
 * images one by one. The size of the page's JSON sets a running allowance that inlined images draw
 * on, and a time budget stops further fetches. An image that cannot be had leaves its tag alone,
 * while a failed page fails the save.
 */
#include "services/wiki_page_saver.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "json/writer.h"
#include "regex/regex.h"

namespace korvath {

namespace {

using Clock = std::chrono::steady_clock;

const Regex& image_tag_pattern() {
  // Group 1 is what stands before src, group 2 the address, group 3 the rest. A src that is empty
  // or in single quotes does not match.
  static const Regex pattern = *Regex::compile(R"re(<img([^>]*)\bsrc="([^"]+)"([^>]*)>)re");
  return pattern;
}

const Regex& srcset_pattern() {
  static const Regex pattern = *Regex::compile(R"re(\s*srcset="[^"]*")re");
  return pattern;
}

std::string remove_srcset(std::string_view text) {
  std::string out;
  Match match;
  // The pattern takes the white space before srcset but not after it, so a space that separates
  // the next attribute survives.
  while (srcset_pattern().search(text, &match)) {
    Span whole = *match.span(0);
    out.append(text.substr(0, whole.begin));
    text.remove_prefix(whole.end);
  }
  out.append(text);
  return out;
}

// The image body, or nullopt when it cannot be had whole within the cap.
std::optional<std::string> fetch_image(HttpClient& client, const std::string& url, std::size_t cap) {
  client.set_max_body_bytes(cap);
  Result<HttpResponse> reply = client.get(url);
  if (!reply || !reply->body_ok()) return std::nullopt;
  return std::move(reply->body);
}

}  // namespace

std::string absolutize_wiki_url(std::string_view src, std::string_view base_url) {
  if (src.starts_with("http://") || src.starts_with("https://")) return std::string(src);
  // Tested before the single slash, which would match these addresses too.
  if (src.starts_with("//")) return "https:" + std::string(src);
  if (src.starts_with("/")) return std::string(base_url) + std::string(src);
  return std::string(base_url) + "/" + std::string(src);
}

std::string_view image_mime_for_url(std::string_view url) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kTypes = {{
      {".png", "image/png"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
  }};
  std::string lower(url);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The first table entry found anywhere in the address wins, so "/map.svg/200px-map.svg.png" is
  // image/png.
  for (const auto& [text, type] : kTypes) {
    if (lower.find(text) != std::string::npos) return type;
  }
  return "image/jpeg";
}

std::string inline_wiki_images(std::string_view html, HttpClient& client, std::string_view base_url,
                               std::size_t answer_bytes, const InlineLimits& limits) {
  const Clock::time_point stop_at = Clock::now() + limits.image_phase_budget;
  // What the answer may still grow by; an inlined image may also shrink it (a long srcset dropped).
  int64_t room = static_cast<int64_t>(limits.max_answer_bytes) - static_cast<int64_t>(answer_bytes);
  std::vector<std::pair<std::string, std::string>> replacements;

  std::string_view rest = html;
  Match match;
  while (image_tag_pattern().search(rest, &match)) {
    std::string_view tag = *match.text(0);
    std::string_view pre = *match.text(1);
    std::string_view src = *match.text(2);
    std::string_view post = *match.text(3);
    // Moving on before the first continue keeps the loop from meeting the same tag again; the
    // views taken above stay valid because they point into html.
    rest.remove_prefix(match.span(0)->end);

    if (src.starts_with("data:")) continue;
    // Base64 makes four bytes of three: the largest body whose text could still fit.
    const std::size_t fitting_body = room > 0 ? static_cast<std::size_t>(room / 4) * 3 : 0;
    // With room for 1000 more bytes the body may have 750, which is 1000 in base64; with room
    // below 4 nothing fits.
    if (Clock::now() >= stop_at || fitting_body == 0) continue;
    const std::string address = absolutize_wiki_url(src, base_url);
    std::optional<std::string> body = fetch_image(client, address, std::min(MAX_INLINE_IMAGE_BYTES, fitting_body));
    if (!body) continue;

    std::string rebuilt = "<img" + remove_srcset(pre) + "src=\"data:" +
                          std::string(image_mime_for_url(address)) + ";base64," + encode_base64(*body) +
                          "\"" + remove_srcset(post) + ">";
    // The exact cost, quoted as in the answer: a tag of 100 bytes rebuilt to 900 takes 800 from
    // room. A negative growth gives room back.
    const int64_t growth =
        static_cast<int64_t>(json::quote(rebuilt).size()) - static_cast<int64_t>(json::quote(tag).size());
    if (growth > room) continue;
    room -= growth;
    replacements.emplace_back(std::string(tag), std::move(rebuilt));
  }

  std::string out(html);
  // Identical tags have one entry for each inlined copy; once the first copy is replaced, find
  // reaches the next.
  for (const auto& [tag, rebuilt] : replacements) {
    size_t at = out.find(tag);
    if (at != std::string::npos) out.replace(at, tag.size(), rebuilt);
  }
  return out;
}

Result<WikiPage> save_wiki_page(std::string_view base_url, std::string_view url,
                                std::chrono::milliseconds deadline, const InlineLimits& limits) {
  if (!is_wiki_page_url(url, base_url)) return not_a_wiki_url(base_url);
  KORVATH_TRY(HttpClient client, build_wiki_client(base_url, deadline, kMaxWikiPageBytes));
  KORVATH_TRY(std::string html, read_wiki_page_text(client, url));
  // A braced list is evaluated from left to right, so the title is read before html is moved away.
  WikiPage page{extract_wiki_title(html), std::move(html), std::string(url)};
  const std::size_t answer_bytes = wiki_page_json(page).size();
  if (answer_bytes > limits.max_answer_bytes) {
    return make_error("Saved page larger than " + std::to_string(limits.max_answer_bytes) + " bytes");
  }
  // Images are the page's own choice of host.
  client.set_request_check(nullptr);
  page.html = inline_wiki_images(page.html, client, base_url, answer_bytes, limits);
  return page;
}

}  // namespace korvath
