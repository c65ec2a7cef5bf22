// Finds the icon-theme folder beside the executable or under the install prefix.
#include "shell/tray_icon_theme.h"

#include <system_error>

namespace pavix::shell {

// Appends a fixed suffix to the identifier, so "app" gives "app-tray-symbolic", the file name
// looked up below.
std::string tray_icon_name(std::string_view identifier) {
  return std::string(identifier) + "-tray-symbolic";
}

std::string tray_icon_theme_path(const std::filesystem::path& executable,
                                 std::string_view icon_name,
                                 const std::filesystem::path& installed_icons) {
  const std::filesystem::path relative =
      std::filesystem::path("hicolor") / "scalable" / "status" / (std::string(icon_name) + ".svg");
  // Tried in order, first match wins: an executable at /opt/a/bin/app is checked under
  // /opt/a/share/icons before installed_icons.
  for (const std::filesystem::path& root :
       {executable.parent_path().parent_path() / "share" / "icons", installed_icons}) {
    std::error_code error;
    // An empty installed_icons is skipped, and an error from the check counts as the file being
    // absent.
    if (!root.empty() && std::filesystem::is_regular_file(root / relative, error)) {
      std::filesystem::path canonical = std::filesystem::weakly_canonical(root, error);
      // Returns the theme root, not the icon file; if normalising the ".." away fails, the
      // unnormalised root is returned.
      return error ? root.string() : canonical.string();
    }
  }
  return {};
}

}  // namespace pavix::shell
