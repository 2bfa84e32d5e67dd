/*
 * Turns the reply of the version-check endpoint into a struct by way of a table that ties JSON
 * keys to members, and turns such a struct back into the compact JSON text that announces an
 * update. The table is built on the first read and shared by later ones. Nothing here does any
 * input or output of its own.
 */
#include "services/version_check.h"

#include "json/fields.h"
#include "json/reader.h"
#include "json/writer.h"

namespace korvath {

namespace {

// An array form must carry all seven values: only `valid` has no default and the
// optional texts carry none either.
const json::RecordCodec<VersionCheckResponse>& response_table() {
  using json::optional_member;
  using R = VersionCheckResponse;
  static const json::RecordCodec<VersionCheckResponse> table("VersionCheckResponse", {
      json::member("valid", &R::valid),
      optional_member("channel", &R::channel).in_array(true),
      optional_member("message", &R::message).in_array(true),
      optional_member("update_available", &R::update_available).in_array(true),
      optional_member("latest_version", &R::latest_version).in_array(true),
      optional_member("download_url", &R::download_url).in_array(true),
      optional_member("changelog_url", &R::changelog_url).in_array(true),
  });
  return table;
}

}  // namespace

Result<VersionCheckResponse> read_version_check_response(std::string_view body) {
  KORVATH_TRY(json::Node doc, json::parse_any(body));
  return response_table().read(doc);
}

std::optional<std::string> build_update_info(const VersionCheckResponse& r) {
  // An empty optional compares unequal to true, so a missing or null flag ends here just as false
  // does.
  if (r.update_available != true) return std::nullopt;
  json::Writer w(false);
  w.begin_object();
  w.key("changelog_url");
  w.optional_string(r.changelog_url);
  w.key("download_url");
  w.optional_string(r.download_url);
  w.key("latest_version");
  w.optional_string(r.latest_version);
  w.key("update_available");
  w.boolean(true);
  w.end_object();
  return w.take();
}

}  // namespace korvath
