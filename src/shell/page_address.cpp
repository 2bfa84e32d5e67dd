/*
 * Decides by prefix which addresses belong to the page.
 */
#include "shell/page_address.h"

namespace korvath::shell {

std::optional<std::string> page_path_of(std::string_view uri) {
  const std::string prefix = std::string(kPageOrigin) + "/";
  if (!uri.starts_with(prefix)) return std::nullopt;
  std::string_view rest = uri.substr(prefix.size());
  return "/" + std::string(rest.substr(0, rest.find_first_of("?#")));
}

bool navigation_allowed(std::string_view uri) {
  if (page_path_of(uri)) return true;
  if (uri == "about:blank" || uri == "about:srcdoc") return true;
  return uri.starts_with("blob:") && page_path_of(uri.substr(5)).has_value();
}

}  // namespace korvath::shell
