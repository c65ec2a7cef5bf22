// Resolution of the application data directory from XDG_DATA_HOME and HOME.
#include "vault/xdg_data_dir.h"

#include <cstdlib>

namespace pavix {

namespace {

// Only a leading slash counts as absolute, so a null pointer (an unset variable), an empty value
// or a relative value such as "data" is passed over in favour of the next candidate.
bool is_absolute_dir(const char* value) {
  return value != nullptr && value[0] == '/';
}

}  // namespace

std::expected<std::filesystem::path, std::string> resolve_xdg_data_dir(std::string_view identifier,
                                                                       const char* xdg_data_home,
                                                                       const char* home) {
  // XDG_DATA_HOME wins whenever it is absolute, even when HOME is also set; for example "/x" and
  // "/home/u" with identifier "app" give "/x/app", and only a null or relative first value leads
  // to "/home/u/.local/share/app".
  if (is_absolute_dir(xdg_data_home)) {
    return std::filesystem::path(xdg_data_home) / identifier;
  }
  if (is_absolute_dir(home)) {
    return std::filesystem::path(home) / ".local" / "share" / identifier;
  }
  return std::unexpected(std::string(kUnknownPathText));
}

std::expected<std::filesystem::path, std::string> resolve_xdg_data_dir(
    std::string_view identifier) {
  return resolve_xdg_data_dir(identifier, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

}  // namespace pavix
