/*
 * Wraps embedded page files in one immediately invoked function and splices the result into HTML
 * text. The wrapper keeps their declarations out of the page's global scope while letting the
 * shared core and the transport part see each other's. In browser mode the handoff constant comes
 * between the two, so it is declared before the transport code runs.
 */
#include "shell/shell_script.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "shell/page_files.h"

namespace korvath::shell {
namespace {

// The text of an embedded page file; every file named here is one the build embeds.
std::string page_text(std::string_view key) {
  auto file = serve_page_file(key);
  return file ? std::move(file->body) : std::string();
}

}  // namespace

std::string shell_script(Transport transport, std::string_view handoff) {
  std::string script = "(() => {\n";
  script += page_text("/shell/core.js");
  if (transport == Transport::Window) {
    script += page_text("/shell/window.js");
  } else {
    // The value lands inside a quoted literal, where a quote or backslash would change the script,
    // so anything but hex digits leaves the literal empty.
    const bool plain = std::all_of(handoff.begin(), handoff.end(),
                                   [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    script += "const handoff = '";
    if (plain) script += handoff;
    script += "';\n";
    script += page_text("/shell/browser.js");
  }
  script += "})();\n";
  return script;
}

std::string with_shell_script(std::string_view html, Transport transport, std::string_view handoff) {
  std::size_t insert_at = 0;
  for (std::size_t pos = html.find('<'); pos != std::string_view::npos; pos = html.find('<', pos + 1)) {
    std::string_view rest = html.substr(pos + 1);
    if (rest.size() < 5) break;
    bool head = true;
    for (std::size_t i = 0; i < 4; ++i) {
      if (std::tolower(static_cast<unsigned char>(rest[i])) != "head"[i]) head = false;
    }
    // The fifth character must end the name, so "<header>" is passed over while "<HEAD lang=en>"
    // matches.
    if (!head || !(rest[4] == '>' || std::isspace(static_cast<unsigned char>(rest[4])))) continue;
    std::size_t close = html.find('>', pos);
    // An opening tag that is never closed leaves the insertion point at 0.
    if (close != std::string_view::npos) insert_at = close + 1;
    break;
  }
  std::string out;
  out.reserve(html.size() + 16384);
  out.append(html.substr(0, insert_at));
  out += "<script>";
  out += shell_script(transport, handoff);
  out += "</script>";
  out.append(html.substr(insert_at));
  return out;
}

}  // namespace korvath::shell
