// What the window lets become its document, and which document the bridge answers: only the
// program's own page, loaded from the page files. GTK-free, so the rules test without a display.
#pragma once

#include <string>
#include <string_view>

namespace pavix::shell {

// The scheme of the page files; pages load from "pavix://localhost/<path>".
inline constexpr const char* kPageScheme = "pavix";
inline constexpr const char* kPageOrigin = "pavix://localhost/";

// The page's own address for a page-file path such as "index.html" or "/index.html".
std::string page_address(std::string_view page_path);

// An address without its fragment: a fragment never changes the document.
std::string_view without_fragment(std::string_view uri);

// A navigation in the view: only the page itself may become a document. A blob: address of the
// page passes because its downloads are links to one; as a document it is refused at its response.
bool navigation_allowed(std::string_view target_uri, std::string_view page_uri);

// The view's current document as the engine committed it.
struct LoadedDocument {
  std::string uri;
  // The engine's own page for a failed load, shown at the failed address.
  bool error_page = false;
};

// Whether the bridge may answer this document: the page's own address, from the page files.
bool is_page_document(const LoadedDocument& document, std::string_view page_uri);

}  // namespace pavix::shell
