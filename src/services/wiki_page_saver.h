// Saving a wiki page for reading without the network: the page is downloaded and
// every image its "img" tags show is fetched and written into the tag as a data:
// address. Blocks its thread for the page and each image in turn; calls share
// nothing, so any thread may call at any time.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"
#include "services/http_client.h"
#include "services/wiki_client.h"

namespace korvath {

inline constexpr std::chrono::milliseconds kWikiSaveDeadline{30'000};
// The largest image body that is inlined (two million bytes).
inline constexpr std::size_t MAX_INLINE_IMAGE_BYTES = 2'000'000;

// Bounds of one save beyond the per-request deadline, so that a hostile page
// cannot keep a call busy for hours or grow the answer without end. The answer
// is measured as it is sent (the WikiPage JSON, images in base64); an image
// that would take it past the cap, or that comes after the time budget, keeps
// its remote address.
struct InlineLimits {
  std::size_t max_answer_bytes = 64 * 1024 * 1024;
  std::chrono::milliseconds image_phase_budget{5 * 60 * 1000};
};

// src made absolute on the wiki: "http(s)://" unchanged, "//" gets "https:",
// "/" and relative paths are put after the base address.
std::string absolutize_wiki_url(std::string_view src, std::string_view base_url);

// The image type guessed from the (lower-cased) address; "image/jpeg" by default.
std::string_view image_mime_for_url(std::string_view url);

// The page with each inlinable image tag rebuilt around a data: address (its
// srcset attributes dropped). Images are fetched one after another; one that
// fails, or is larger than MAX_INLINE_IMAGE_BYTES, keeps its tag as it was.
// `answer_bytes` is the size of the answer before any image is inlined.
std::string inline_wiki_images(std::string_view html, HttpClient& client, std::string_view base_url,
                               std::size_t answer_bytes, const InlineLimits& limits = {});

// The page at url (which must be on the wiki, redirects included) with its
// images inlined; the images may be anywhere. A page whose answer is larger
// than the cap before any image is inlined fails: "Saved page larger than {} bytes".
Result<WikiPage> save_wiki_page(std::string_view base_url, std::string_view url,
                                std::chrono::milliseconds deadline = kWikiSaveDeadline,
                                const InlineLimits& limits = {});

}  // namespace korvath
