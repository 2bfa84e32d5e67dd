/*
 * Asks an endpoint whether the program's version may run and turns the answer into a decision to
 * start or stop. check_version makes one GET and hands the body to read_version_check_response;
 * run_version_gate shows a dialog for a failed check or a refused version, and passes on the
 * update text for an accepted one. A check that fails stops the start just like a refusal.
 */
#include "services/version_gate.h"

#include <chrono>

#include "base/product.h"
#include "services/external_url.h"
#include "services/http_client.h"

namespace korvath {

namespace {

constexpr std::string_view kConnectionTitle = "Korvath Desktop \u2014 Connection Required";
constexpr std::string_view kConnectionText =
    "Unable to verify this version of Korvath Desktop. Please check your internet connection "
    "and try again.";
constexpr std::string_view kBlockedTitle = "Korvath Desktop \u2014 Version Blocked";

// The reply is a few hundred bytes; a megabyte leaves room without trusting the peer.
constexpr std::size_t kMaxReplyBytes = 1024 * 1024;

}  // namespace

std::string version_check_url(const AppHandle& handle) {
  std::optional<std::string> from_env = handle.variable("KORVATH_VERSION_CHECK_URL");
  if (from_env && !from_env->empty()) return std::move(*from_env);
  return KORVATH_VERSION_CHECK_URL_DEFAULT;
}

Result<VersionCheckResponse> check_version(std::string_view url) {
  // The query is plainly appended, so url must not carry a query or fragment of its own.
  std::string request_url = std::string(url) + "?version=" + std::string(kAppVersion);

  HttpOptions options;
  options.headers_timeout = std::chrono::seconds(10);
  options.body_timeout = std::chrono::seconds(10);
  options.max_body_bytes = kMaxReplyBytes;
  Result<HttpClient> client = HttpClient::create(options);
  if (!client) return make_error("Failed to create HTTP client: " + client.error());

  Result<HttpResponse> reply = client->get(request_url);
  if (!reply) return make_error("Version check failed: " + reply.error());
  // Headers can arrive and the body still be cut short, so the body is tested before it is parsed.
  if (!reply->body_ok()) return make_error("Invalid version check response: " + reply->body_error);

  Result<VersionCheckResponse> parsed = read_version_check_response(reply->body);
  if (!parsed) return make_error("Invalid version check response: " + parsed.error());
  return parsed;
}

std::string version_blocked_message() {
  return "This version of Korvath Desktop is no longer supported. Please update to the latest "
         "version.";
}

GateOutcome run_version_gate(const AppHandle& handle, std::string_view url) {
  Result<VersionCheckResponse> reply = check_version(url);
  // Network errors and unreadable replies end alike here; the error text is dropped and the user
  // sees the same advice.
  if (!reply) {
    handle.dialogs->message(kConnectionTitle, kConnectionText, MessageKind::Info, "OK");
    return GateOutcome{false, std::nullopt};
  }

  if (!reply->valid) {
    // A missing or null message takes the built-in text, while an empty one is shown as sent.
    std::string text = reply->message ? *reply->message : version_blocked_message();
    std::string_view button = reply->download_url ? "Download Update" : "OK";
    handle.dialogs->message(kBlockedTitle, text, MessageKind::Info, button);
    // The address comes from the network: only http and https are handed to the
    // system's handler. A refused or failed open changes nothing.
    if (reply->download_url) (void)launch_external_url(*handle.urls, *reply->download_url);
    return GateOutcome{false, std::nullopt};
  }

  return GateOutcome{true, build_update_info(*reply)};
}

}  // namespace korvath
