/*
 * Passes an address to the opener only after a case-sensitive check of its scheme prefix.
 */
#include "services/external_url.h"

namespace korvath {

Status launch_external_url(UrlOpener& opener, std::string_view url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    return make_error("Only http/https URLs are allowed");
  }
  return opener.open(url);
}

}  // namespace korvath
