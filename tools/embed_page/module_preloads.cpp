/*
 * Two text scans feed a breadth-first walk: the page's script tags give the first modules, and
 * each module's text, fetched through `read`, gives the next. The growing module list is both
 * result and work queue, and a set of seen paths keeps repeats and import cycles out of it. The
 * walk stops at the first script or import it cannot follow. Writing the links is a separate step
 * that pastes paths in as they are, so it relies on the characters that resolving a path refuses.
 */
#include "module_preloads.h"

#include <cctype>
#include <filesystem>
#include <set>

namespace korvath::embed {
namespace {

// The cast matters: the <cctype> functions are undefined for negative values, which a plain char
// can hold for non-ASCII bytes.
bool identifier_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$';
}

bool space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// What may stand between `import`/`export` and the specifier's quote in a declaration: names,
// `* as`, braces, commas and white space.
bool clause_char(char c) { return identifier_char(c) || space(c) || c == '*' || c == '{' || c == '}' || c == ','; }

// Whether the clause ends with the word `from`.
bool ends_with_from(std::string_view clause) {
  while (!clause.empty() && space(clause.back())) clause.remove_suffix(1);
  if (!clause.ends_with("from")) return false;
  // The character before the word decides: `{a}from` passes, a name such as `xfrom` does not.
  clause.remove_suffix(4);
  return clause.empty() || !identifier_char(clause.back());
}

bool blank(std::string_view text) {
  for (char c : text) {
    if (!space(c)) return false;
  }
  return true;
}

// The value of attribute `name` in a tag's attribute text, quoted with " or '.
std::optional<std::string_view> attribute(std::string_view tag, std::string_view name) {
  for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    // White space must come before the name, so that `data-src=` is not taken for `src`.
    if (at > 0 && !space(tag[at - 1])) continue;
    std::size_t eq = at + name.size();
    // The size test comes first and keeps both index reads in range. For ` src="a.js"`, at is 1,
    // eq is 4, the closing quote is at 10, and the value is the 4 characters from 6.
    if (eq + 1 >= tag.size() || tag[eq] != '=' || (tag[eq + 1] != '"' && tag[eq + 1] != '\'')) continue;
    const std::size_t close = tag.find(tag[eq + 1], eq + 2);
    if (close == std::string_view::npos) return std::nullopt;
    return tag.substr(eq + 2, close - eq - 2);
  }
  return std::nullopt;
}

// `specifier` resolved against the folder of `from`, relative to the page's folder; nullopt
// for a specifier that is not relative or leads outside that folder.
std::optional<std::string> resolve(const std::string& from, const std::string& specifier) {
  if (!specifier.starts_with("./") && !specifier.starts_with("../")) return std::nullopt;
  // Works on the text alone, without touching the disk: `../core.js` imported from
  // `app/ui/menu.js` becomes `app/core.js`.
  const std::filesystem::path joined =
      (std::filesystem::path(from).parent_path() / specifier).lexically_normal();
  const std::string path = joined.generic_string();
  // A leading `..` left after normalising means the path climbs out of the folder. The listed
  // characters would need escaping inside the href attribute.
  if (path.empty() || path.starts_with("..") || path.find_first_of("\"'<>&") != std::string::npos) {
    return std::nullopt;
  }
  return path;
}

}  // namespace

std::vector<std::string> static_imports(std::string_view source) {
  std::vector<std::string> specifiers;
  for (std::size_t line = 0; line < source.size();) {
    const std::size_t end = source.find('\n', line);
    const std::string_view rest = source.substr(line);
    // Moved on before any test, so that each `continue` below goes to the next line. `rest` runs
    // to the end of the source, which lets a braced clause span several lines.
    line = end == std::string_view::npos ? source.size() : end + 1;
    const bool importing = rest.starts_with("import");
    if (!importing && !rest.starts_with("export")) continue;
    std::size_t at = 6;
    // Skips longer names that merely begin with the keyword, such as `imports`.
    if (at < rest.size() && identifier_char(rest[at])) continue;
    while (at < rest.size() && clause_char(rest[at])) ++at;
    // The scan stops at the first character a clause cannot hold: `import(` ends at the
    // parenthesis and `export const a = "b"` at the equals sign, so neither counts.
    if (at >= rest.size() || (rest[at] != '"' && rest[at] != '\'')) continue;
    const std::string_view clause = rest.substr(6, at - 6);
    // Only `import` may go without `from`, as in `import "./setup.js"`.
    if (!ends_with_from(clause) && !(importing && blank(clause))) continue;
    const std::size_t close = rest.find(rest[at], at + 1);
    if (close == std::string_view::npos) continue;
    specifiers.emplace_back(rest.substr(at + 1, close - at - 1));
  }
  return specifiers;
}

std::vector<std::string> module_scripts(std::string_view html) {
  std::vector<std::string> sources;
  for (std::size_t at = html.find("<script"); at != std::string_view::npos; at = html.find("<script", at + 1)) {
    const std::size_t close = html.find('>', at);
    if (close == std::string_view::npos) break;
    const std::string_view tag = html.substr(at + 7, close - at - 7);
    const auto type = attribute(tag, "type");
    const auto src = attribute(tag, "src");
    if (type && *type == "module" && src) sources.emplace_back(*src);
  }
  return sources;
}

ModuleGraph page_modules(std::string_view html,
                         const std::function<std::optional<std::string>(const std::string&)>& read) {
  ModuleGraph graph;
  std::set<std::string> seen;
  for (std::string script : module_scripts(html)) {
    // A path from the site's root counts as one from the page's folder: `/js/app.js` ends up as
    // `js/app.js`.
    if (script.starts_with("/")) script.erase(0, 1);
    auto path = resolve("index.html", "./" + script);
    if (!path) {
      graph.error = "the page's module script " + script + " cannot be preloaded";
      return graph;
    }
    if (seen.insert(*path).second) graph.modules.push_back(*path);
  }
  // Counts by index because the loop body appends to the vector it walks.
  for (std::size_t next = 0; next < graph.modules.size(); ++next) {
    // A copy, since push_back below may move the vector's elements while this name is still in
    // use.
    const std::string module = graph.modules[next];
    const auto text = read(module);
    if (!text) {
      graph.error = "the page's module " + module + " is not a file of the page";
      return graph;
    }
    for (const std::string& specifier : static_imports(*text)) {
      auto path = resolve(module, specifier);
      if (!path) {
        graph.error = module + " imports " + specifier + ", which is not a module of the page";
        return graph;
      }
      if (seen.insert(*path).second) graph.modules.push_back(*path);
    }
  }
  return graph;
}

std::string with_module_preloads(std::string_view html, std::span<const std::string> modules) {
  const std::size_t head_end = html.find("</head>");
  if (head_end == std::string_view::npos || modules.empty()) return std::string(html);
  std::string links;
  for (const std::string& module : modules) links += "  <link rel=\"modulepreload\" href=\"" + module + "\">\n";
  std::string out(html.substr(0, head_end));
  out += links;
  out += html.substr(head_end);
  return out;
}

}  // namespace korvath::embed
