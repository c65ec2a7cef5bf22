// The page's address and the rules that keep the view on it.
#include "shell/page_policy.h"

namespace pavix::shell {

// Every leading slash is dropped, so "/index.html" and "//index.html" both become kPageOrigin
// followed by "index.html".
std::string page_address(std::string_view page_path) {
  while (page_path.starts_with('/')) {
    page_path.remove_prefix(1);
  }
  return std::string(kPageOrigin) + std::string(page_path);
}

std::string_view without_fragment(std::string_view uri) {
  // find returns npos when there is no '#', and substr then keeps the whole address.
  return uri.substr(0, uri.find('#'));
}

bool navigation_allowed(std::string_view target_uri, std::string_view page_uri) {
  // A blob address of the page's own origin is allowed whatever the page address.
  if (target_uri.starts_with("blob:") &&
      target_uri.substr(std::string_view("blob:").size()).starts_with(kPageOrigin)) {
    return true;
  }
  // With an empty page address nothing else passes; "page#part" matches "page".
  return !page_uri.empty() && without_fragment(target_uri) == page_uri;
}

bool is_page_document(const LoadedDocument& document, std::string_view page_uri) {
  // An error page never counts as the page, even at the page's address.
  if (document.error_page || page_uri.empty()) {
    return false;
  }
  return without_fragment(document.uri) == page_uri;
}

}  // namespace pavix::shell
