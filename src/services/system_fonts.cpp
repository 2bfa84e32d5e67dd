/*
 * Asks fontconfig for family names and writes them as JSON. system_font_lists calls its lister
 * once for all families and, if that works, again for the monospace ones; list_font_families
 * collects the raw names and normalize_family_names cleans them.
 */
#include "services/system_fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <span>

#include "base/utf8.h"
#include "json/writer.h"

namespace korvath {

namespace {

// These deleters let unique_ptr free the fontconfig objects on every return path of
// list_font_families.
struct ConfigDeleter {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetDeleter {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

std::vector<std::string> to_strings(std::span<const std::string_view> names) {
  return {names.begin(), names.end()};
}

}  // namespace

std::vector<std::string> normalize_family_names(const std::vector<std::string>& raw) {
  std::vector<std::string> names;
  names.reserve(raw.size());
  for (const std::string& entry : raw) {
    std::string_view name = entry;
    name = trim_ascii_white_space(name.substr(0, name.find(',')));
    if (!name.empty()) names.emplace_back(name);
  }
  // std::unique removes only neighbouring repeats, so the names have to be sorted first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::optional<std::vector<std::string>> list_font_families(std::optional<std::string_view> spacing) {
  std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
  if (!config) return std::nullopt;
  // A bare ":" is a pattern without conditions and matches every font; "mono" gives
  // ":spacing=mono".
  std::string query = spacing ? ":spacing=" + std::string(*spacing) : ":";
  std::unique_ptr<FcPattern, PatternDeleter> pattern(
      FcNameParse(reinterpret_cast<const FcChar8*>(query.c_str())));
  if (!pattern) return std::nullopt;
  std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
  if (!objects) return std::nullopt;
  std::unique_ptr<FcFontSet, FontSetDeleter> fonts(
      FcFontList(config.get(), pattern.get(), objects.get()));
  if (!fonts) return std::nullopt;

  std::vector<std::string> raw;
  raw.reserve(static_cast<size_t>(fonts->nfont));
  for (int i = 0; i < fonts->nfont; ++i) {
    // The string belongs to the pattern, so it is copied into raw before fonts is freed. Index 0
    // takes the first family name; a font without one is skipped.
    FcChar8* family = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family) {
      raw.push_back(decode_utf8_lossy(reinterpret_cast<const char*>(family)));
    }
  }
  return normalize_family_names(raw);
}

FontLists system_font_lists(const FontFamilyLister& lister) {
  std::optional<std::vector<std::string>> all = lister(std::nullopt);
  // Only a missing list brings in the fallbacks, and then both of them, without asking for
  // monospace. A list that is present but empty is returned as it is.
  if (!all) {
    return FontLists{to_strings(FALLBACK_FONT_FAMILIES), to_strings(FALLBACK_MONO_FONT_FAMILIES)};
  }
  std::optional<std::vector<std::string>> mono = lister("mono");
  return FontLists{std::move(*all), mono ? std::move(*mono) : std::vector<std::string>{}};
}

std::string font_lists_json(const FontLists& lists) {
  json::Writer w(false);
  auto list = [&w](const std::vector<std::string>& names) {
    w.begin_array();
    for (const std::string& name : names) w.string(name);
    w.end_array();
  };
  w.begin_object();
  w.key("all");
  list(lists.all);
  w.key("monospace");
  list(lists.monospace);
  w.end_object();
  return w.take();
}

}  // namespace korvath
