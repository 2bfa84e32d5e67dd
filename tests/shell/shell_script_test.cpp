/*
 * Checks the script that connects the page with its host and how it is put into an HTML document.
 * The script joins a shared source with the one for the chosen mode inside a single function, and
 * the browser form also receives a session value. It must come before the page's own scripts and
 * must not end its element early.
 */
#include "shell/shell_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvath::shell {
namespace {

std::string page_source(const std::string& name) {
  std::ifstream in(std::filesystem::path(KORVATH_SOURCE_DIR) / "web" / "shell" / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ShellScript, EachModeRunsTheSharedPartThenItsOwnInOneFunction) {
  const std::string core = page_source("core.js");
  const std::string window = page_source("window.js");
  const std::string browser = page_source("browser.js");
  // A source that can't be read comes back empty, so it is caught here before the comparisons lose
  // their meaning.
  ASSERT_FALSE(core.empty() || window.empty() || browser.empty());
  EXPECT_EQ(shell_script(Transport::Window), "(() => {\n" + core + window + "})();\n");
  // The handoff constant stands between the two parts, so the browser part can use it.
  EXPECT_EQ(shell_script(Transport::Browser, "0a1b"), "(() => {\n" + core + "const handoff = '0a1b';\n" + browser + "})();\n");
}

TEST(ShellScript, InsertedRightAfterTheHeadTagBeforeAnyPageScript) {
  // Tag names ignore case and may carry attributes, so the script belongs after the closing
  // bracket of HEAD. The header element starts with the same letters and must not be taken for it.
  const std::string html =
      "<!DOCTYPE html><html><HEAD lang=\"en\"><script src=\"a.js\"></script></HEAD><body><header>x</header></body></html>";
  const std::string out = with_shell_script(html, Transport::Browser);
  const std::string script = "<script>" + shell_script(Transport::Browser) + "</script>";
  EXPECT_EQ(out, "<!DOCTYPE html><html><HEAD lang=\"en\">" + script +
                     "<script src=\"a.js\"></script></HEAD><body><header>x</header></body></html>");
}

TEST(ShellScript, DocumentWithoutHeadGetsTheScriptFirst) {
  // With no head element the script goes to the very front, and header is again not mistaken for
  // one.
  const std::string out = with_shell_script("<header>x</header><p>y</p>", Transport::Browser);
  EXPECT_TRUE(out.starts_with("<script>(() => {"));
  EXPECT_TRUE(out.ends_with("</script><header>x</header><p>y</p>"));
}

TEST(ShellScript, ScriptsNeverCloseTheirElementEarly) {
  for (Transport t : {Transport::Window, Transport::Browser}) {
    const std::string script = shell_script(t);
    // An HTML parser ends the element at this text even inside a JavaScript string, and an opening
    // comment mark can change how it reads the rest.
    EXPECT_EQ(script.find("</script"), std::string::npos);
    EXPECT_EQ(script.find("<!--"), std::string::npos);
  }
}

TEST(ShellScript, OnlyAHexSessionSecretIsHandedToTheBrowserPage) {
  EXPECT_NE(shell_script(Transport::Browser, "0123abcd").find("const handoff = '0123abcd';"), std::string::npos);
  EXPECT_NE(shell_script(Transport::Browser).find("const handoff = '';"), std::string::npos);
  // The value lands inside a quoted JavaScript string, so one with other characters than hex
  // digits is dropped as a whole and not escaped.
  EXPECT_NE(shell_script(Transport::Browser, "x';alert(1);'").find("const handoff = '';"), std::string::npos);
  // The window form has no use for the value and must not carry it.
  EXPECT_EQ(shell_script(Transport::Window, "0123abcd").find("0123abcd"), std::string::npos);
}

}  // namespace
}  // namespace korvath::shell
