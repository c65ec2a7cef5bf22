// Where a download that the page starts is saved: the Downloads folder, under the suggested
// name, never over an existing file. GTK-free so the naming tests without a display.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace pavix::shell {

// The last path component of what the page suggests; a name that would leave the folder
// ("..", empty, hidden path separators) becomes "download".
std::string safe_download_name(std::string_view suggested);

// folder/name, or folder/"stem (1).ext", "stem (2).ext", ... for the first that does not
// exist. exists is the file-status probe (lstat in the application).
std::filesystem::path unique_download_path(
    const std::filesystem::path& folder, const std::string& name,
    const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace pavix::shell
