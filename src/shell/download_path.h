// How a download that the page starts is named: the suggested name, and when that is taken,
// the same with " (1)", " (2)", ... before the extension. GTK-free so the naming tests without
// a display.
#pragma once

#include <string>
#include <string_view>

namespace pavix::shell {

// The last path component of what the page suggests; a name that would leave the folder
// ("..", empty, hidden path separators) becomes "download".
std::string safe_download_name(std::string_view suggested);

// name itself for n == 0, else "stem (n).ext" ("archive.tar (1).gz", ".profile (1)").
std::string numbered_download_name(const std::string& name, unsigned n);

}  // namespace pavix::shell
