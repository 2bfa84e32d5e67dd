/*
 * Checks which addresses count as the application's own page and which path they name.
 */
#include "shell/page_address.h"

#include <gtest/gtest.h>

namespace korvath::shell {
namespace {

TEST(PageAddress, OnlyThePageOriginMayBeNavigatedTo) {
  EXPECT_EQ(page_path_of("korvath://app/"), "/");
  // The query and the fragment are cut off, leaving a plain file path.
  EXPECT_EQ(page_path_of("korvath://app/app.js?v=2#x"), "/app.js");
  EXPECT_EQ(page_path_of("korvath://other/app.js"), std::nullopt);
  EXPECT_EQ(page_path_of("https://korvath://app/"), std::nullopt);
  for (std::string_view uri : {"korvath://app/index.html", "about:blank", "about:srcdoc",
                               "blob:korvath://app/0b1c"}) {
    EXPECT_TRUE(navigation_allowed(uri)) << uri;
  }
  // The host must match as a whole, so apps fails although it starts with app. A blob is judged by
  // the origin inside it.
  for (std::string_view uri : {"https://example.test/", "file:///etc/passwd", "data:text/html,x",
                               "blob:https://example.test/0b1c", "korvath://apps/x", "javascript:alert(1)"}) {
    EXPECT_FALSE(navigation_allowed(uri)) << uri;
  }
}

}  // namespace
}  // namespace korvath::shell
