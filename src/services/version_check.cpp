#include "services/version_check.h"

#include "json/fields.h"
#include "json/reader.h"
#include "json/writer.h"

namespace korvath {

namespace {

}  // namespace

Result<VersionCheckResponse> read_version_check_response(std::string_view body) {
  KORVATH_TRY(json::Node doc, json::parse_any(body));
  VersionCheckResponse r;
  // An array form must carry all seven values: only `valid` has no default and
  // the optional texts carry none either.
  const json::Field fields[] = {
      json::field("valid", &r.valid, json::read_bool),
      json::optional_field("channel", &r.channel, json::read_string).in_array(true),
      json::optional_field("message", &r.message, json::read_string).in_array(true),
      json::optional_field("update_available", &r.update_available, json::read_bool).in_array(true),
      json::optional_field("latest_version", &r.latest_version, json::read_string).in_array(true),
      json::optional_field("download_url", &r.download_url, json::read_string).in_array(true),
      json::optional_field("changelog_url", &r.changelog_url, json::read_string).in_array(true),
  };
  KORVATH_CHECK(json::read_record(doc, "VersionCheckResponse",
                                  "struct VersionCheckResponse with 7 elements", fields));
  return r;
}

std::optional<std::string> build_update_info(const VersionCheckResponse& r) {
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
