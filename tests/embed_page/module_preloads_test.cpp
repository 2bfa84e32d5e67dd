/*
 * Checks how a page's module scripts are turned into preload links. The chain runs from the HTML
 * to its module scripts, through each module's static imports to the full list of modules, and
 * then back into the HTML as links. Files are supplied by a callback, so the tests use a map
 * instead of a disk.
 */
#include "module_preloads.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace korvath::embed {
namespace {

using Strings = std::vector<std::string>;

TEST(ModulePreloads, StaticImportsAreTheDeclarationsThatStartALine) {
  // Covers an import spread over several lines, both kinds of quotes and re-exports. Exports
  // without a source, import() inside a function and require() give nothing. The result keeps
  // source order.
  const std::string source =
      "// A module. import a from './commented.js';\n"
      "import './side-effect.js';\n"
      "import {\n  one,\n  two as three,\n} from \"./named.js\";\n"
      "import * as all from './namespace.js';\n"
      "import fallback, { more } from '../up/default.js';\n"
      "export * from './re-exported.js';\n"
      "export { one as uno } from './re-named.js';\n"
      "export { local };\n"
      "export const text = 'from';\n"
      "export function load() {\n"
      "  return import('./on-demand.js');\n"
      "}\n"
      "const importer = 'x';\n"
      "const guide = `\nimport nothing from './in-a-text.js'`;\n"
      "exports.y = require('./common.js');\n"
      "export default from;\n";
  // A text line that reads like a declaration counts as one: at worst a module is preloaded
  // that nothing imports, or the build stops on a file that does not exist.
  EXPECT_EQ(static_imports(source),
            (Strings{"./side-effect.js", "./named.js", "./namespace.js", "../up/default.js", "./re-exported.js",
                     "./re-named.js", "./in-a-text.js"}));
}

TEST(ModulePreloads, ThePageModulesAreTheModuleScriptsAndWhatTheyReach) {
  const std::string html =
      "<head><script>inline()</script><script src=\"classic.js\"></script></head>"
      "<body><script type=\"module\" src=\"app.js\"></script></body>";
  // Only the script with type="module" counts; the inline and the classic one are passed over.
  EXPECT_EQ(module_scripts(html), Strings{"app.js"});
  // The modules a.js and b.js import each other, so the walk must remember what it has seen or it
  // would not end. Paths are relative to the importing file: '../c.js' in modules/a.js becomes
  // c.js.
  std::map<std::string, std::string> files = {
      {"app.js", "import { a } from './modules/a.js';\nimport './modules/b.js';\n"},
      {"modules/a.js", "import { b } from './b.js';\nimport { c } from '../c.js';\n"},
      {"modules/b.js", "import { a } from './a.js';\n"},
      {"c.js", "export const c = 1;\n"},
  };
  // The map is captured by reference, so the replaced app.js further down is seen by the same
  // callback.
  auto read = [&](const std::string& path) -> std::optional<std::string> {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
  ModuleGraph graph = page_modules(html, read);
  EXPECT_EQ(graph.error, "");
  // b.js is reached from both app.js and a.js but is listed once.
  EXPECT_EQ(graph.modules, (Strings{"app.js", "modules/a.js", "modules/b.js", "c.js"}));

  // What cannot be followed fails the build instead of leaving a module out.
  const std::pair<std::string, std::string> faults[] = {
      {"import x from 'bare';\n", "app.js imports bare, which is not a module of the page"},
      {"import x from '/absolute.js';\n", "app.js imports /absolute.js, which is not a module of the page"},
      {"import x from '../outside.js';\n", "app.js imports ../outside.js, which is not a module of the page"},
      {"import x from './missing.js';\n", "the page's module missing.js is not a file of the page"},
  };
  for (const auto& [app, error] : faults) {
    // Each row replaces only the entry module. For '../outside.js' the path would climb above the
    // page's root, as app.js lies directly in it.
    files["app.js"] = app;
    EXPECT_EQ(page_modules(html, read).error, error) << app;
  }
}

TEST(ModulePreloads, TheLinksGoAtTheEndOfTheHead) {
  const Strings modules = {"app.js", "modules/a.js"};
  EXPECT_EQ(with_module_preloads("<head>\n  <title>T</title>\n</head>\n<body></body>", modules),
            "<head>\n  <title>T</title>\n"
            "  <link rel=\"modulepreload\" href=\"app.js\">\n"
            "  <link rel=\"modulepreload\" href=\"modules/a.js\">\n"
            "</head>\n<body></body>");
  // Without a closing head tag there is no place for the links, and the page comes back unchanged.
  EXPECT_EQ(with_module_preloads("<p>no head</p>", modules), "<p>no head</p>");
}

}  // namespace
}  // namespace korvath::embed
