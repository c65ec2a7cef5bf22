// Where the per-user application data directory lies on a freedesktop system.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace pavix {

// The shell's text when neither variable gives an absolute base directory.
inline constexpr const char* kUnknownPathText = "unknown path";

// $XDG_DATA_HOME/<identifier>, else $HOME/.local/share/<identifier>; a variable that is unset
// or not an absolute path does not count. Reads the environment on every call.
std::expected<std::filesystem::path, std::string> resolve_xdg_data_dir(std::string_view identifier);

// The same rule over given values (nullptr for an unset variable).
std::expected<std::filesystem::path, std::string> resolve_xdg_data_dir(std::string_view identifier,
                                                                       const char* xdg_data_home,
                                                                       const char* home);

}  // namespace pavix
