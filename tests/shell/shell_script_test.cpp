#include "shell/shell_script.h"

#include <gtest/gtest.h>

namespace korvath::shell {
namespace {

TEST(ShellScript, InsertedRightAfterTheHeadTagBeforeAnyPageScript) {
  const std::string html =
      "<!DOCTYPE html><html><HEAD lang=\"en\"><script src=\"a.js\"></script></HEAD><body><header>x</header></body></html>";
  const std::string out = with_shell_script(html, Transport::Browser);
  const std::string script = "<script>" + shell_script(Transport::Browser) + "</script>";
  EXPECT_EQ(out, "<!DOCTYPE html><html><HEAD lang=\"en\">" + script +
                     "<script src=\"a.js\"></script></HEAD><body><header>x</header></body></html>");
}

TEST(ShellScript, DocumentWithoutHeadGetsTheScriptFirst) {
  const std::string out = with_shell_script("<header>x</header><p>y</p>", Transport::Browser);
  EXPECT_TRUE(out.starts_with("<script>(() => {"));
  EXPECT_TRUE(out.ends_with("</script><header>x</header><p>y</p>"));
}

TEST(ShellScript, ScriptsNeverCloseTheirElementEarly) {
  for (Transport t : {Transport::Window, Transport::Browser}) {
    const std::string script = shell_script(t);
    EXPECT_EQ(script.find("</script"), std::string::npos);
    EXPECT_EQ(script.find("<!--"), std::string::npos);
  }
}

TEST(ShellScript, OnlyAHexSessionSecretIsHandedToTheBrowserPage) {
  EXPECT_NE(shell_script(Transport::Browser, "0123abcd").find("const handoff = '0123abcd';"), std::string::npos);
  EXPECT_NE(shell_script(Transport::Browser).find("const handoff = '';"), std::string::npos);
  EXPECT_NE(shell_script(Transport::Browser, "x';alert(1);'").find("const handoff = '';"), std::string::npos);
  EXPECT_EQ(shell_script(Transport::Window, "0123abcd").find("0123abcd"), std::string::npos);
}

}  // namespace
}  // namespace korvath::shell
