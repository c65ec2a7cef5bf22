// How a download that the page starts is named: the suggested name, and when that is taken,
// the same with " (1)", " (2)", ... before the extension. GTK-free so the naming tests without
// a display.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace pavix::shell {

// The last path component of what the page suggests; a name that would leave the folder
// ("..", empty, hidden path separators) becomes "download".
std::string safe_download_name(std::string_view suggested);

// name itself for n == 0, else "stem (n).ext" ("archive.tar (1).gz", ".profile (1)").
std::string numbered_download_name(const std::string& name, unsigned n);

// folder/ the first numbered form of name that exists is false for. Only a probe: what is free
// now may be taken the next moment, so a file is published by a move that refuses to replace.
std::filesystem::path unique_download_path(
    const std::filesystem::path& folder, const std::string& name,
    const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace pavix::shell
