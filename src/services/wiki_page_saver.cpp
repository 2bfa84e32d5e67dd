#include "services/wiki_page_saver.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "regex/regex.h"

namespace korvath {

namespace {

using Clock = std::chrono::steady_clock;

const Regex& image_tag_pattern() {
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
  for (const auto& [text, type] : kTypes) {
    if (lower.find(text) != std::string::npos) return type;
  }
  return "image/jpeg";
}

std::string inline_wiki_images(std::string_view html, HttpClient& client, std::string_view base_url,
                               const InlineLimits& limits) {
  const Clock::time_point stop_at = Clock::now() + limits.image_phase_budget;
  std::size_t image_bytes_left = limits.max_total_image_bytes;
  std::vector<std::pair<std::string, std::string>> replacements;

  std::string_view rest = html;
  Match match;
  while (image_tag_pattern().search(rest, &match)) {
    std::string_view tag = *match.text(0);
    std::string_view pre = *match.text(1);
    std::string_view src = *match.text(2);
    std::string_view post = *match.text(3);
    rest.remove_prefix(match.span(0)->end);

    if (src.starts_with("data:")) continue;
    if (Clock::now() >= stop_at || image_bytes_left == 0) continue;
    const std::string address = absolutize_wiki_url(src, base_url);
    std::optional<std::string> body =
        fetch_image(client, address, std::min(MAX_INLINE_IMAGE_BYTES, image_bytes_left));
    if (!body) continue;
    image_bytes_left -= body->size();

    std::string rebuilt = "<img" + remove_srcset(pre) + "src=\"data:" +
                          std::string(image_mime_for_url(address)) + ";base64," + encode_base64(*body) +
                          "\"" + remove_srcset(post) + ">";
    replacements.emplace_back(std::string(tag), std::move(rebuilt));
  }

  std::string out(html);
  for (const auto& [tag, rebuilt] : replacements) {
    size_t at = out.find(tag);
    if (at != std::string::npos) out.replace(at, tag.size(), rebuilt);
  }
  return out;
}

Result<WikiPage> save_wiki_page(std::string_view base_url, std::string_view url,
                                std::chrono::milliseconds deadline, const InlineLimits& limits) {
  if (!is_wiki_page_url(url, base_url)) return not_a_wiki_url(base_url);
  KORVATH_TRY(HttpClient client, build_wiki_client(deadline, kMaxWikiPageBytes));
  KORVATH_TRY(std::string html, read_wiki_page_text(client, url));
  std::string title = extract_wiki_title(html);
  std::string rewritten = inline_wiki_images(html, client, base_url, limits);
  return WikiPage{std::move(title), std::move(rewritten), std::string(url)};
}

}  // namespace korvath
