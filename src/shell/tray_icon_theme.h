// Where the tray's symbolic icon lives: the icon-theme folder that status-notifier hosts are
// told to search. GTK-free.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pavix::shell {

// The file name (without ".svg") of the tray icon under hicolor/scalable/status.
std::string tray_icon_name(std::string_view identifier);

// The first of <executable's folder>/../share/icons (an install under any prefix, and the
// build tree) and installed_icons that holds the icon; empty when neither does.
std::string tray_icon_theme_path(const std::filesystem::path& executable,
                                 std::string_view icon_name,
                                 const std::filesystem::path& installed_icons);

}  // namespace pavix::shell
