// Module preloading for the start page, worked out at build time: the static imports of the
// page's modules and the start page with a <link rel="modulepreload"> for every module its
// module scripts reach, so that the browser asks for all of them at once instead of one level
// of imports after another. Pure functions over text; any thread.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvath::embed {

// The specifiers of a module's static import declarations and export-from declarations, in
// order. A declaration is recognised where it starts a line, as the page's modules write
// them; dynamic import() loads on demand and is left out.
std::vector<std::string> static_imports(std::string_view source);

// The `src` of every <script type="module" src="..."> of a page, in order.
std::vector<std::string> module_scripts(std::string_view html);

// Every module the page's module scripts reach through static imports, each once, the
// scripts first and then level by level. Paths are relative to the page's folder; `read`
// answers a module's text, or nullopt when there is no such file. Fails with a text naming
// the module and the specifier that cannot be followed (not relative, outside the folder,
// not a file).
struct ModuleGraph {
  std::vector<std::string> modules;
  std::string error;  // empty on success
};
ModuleGraph page_modules(std::string_view html,
                         const std::function<std::optional<std::string>(const std::string&)>& read);

// The page with a modulepreload link for each module inserted before </head> (unchanged
// when it has none).
std::string with_module_preloads(std::string_view html, std::span<const std::string> modules);

}  // namespace korvath::embed
