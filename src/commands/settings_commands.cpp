// get_settings and save_settings: the user's settings need no unlocked vault. A save holds the
// data folder's lock, as every writer does; the AppState lock is not taken.
#include <sys/stat.h>

#include <cerrno>

#include "commands/command_bodies.h"
#include "vault/data_dir.h"
#include "vault/file_io.h"
#include "vault/record_json.h"

namespace pavix::commands {

namespace {

// A link whose target is not there (a dotfiles folder not mounted yet). Unlike a vault file,
// settings lost to it cost nothing but the defaults, so they never keep the owner out.
bool is_link_leading_nowhere(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
    return false;
  }
  return ::stat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

Result<AppSettings> get_settings(const AppHandle& app) {
  auto dir = ensure_app_data_dir(app);
  if (!dir) {
    return std::unexpected(std::move(dir.error()));
  }
  const std::filesystem::path path = *dir / kSettingsFileName;
  // Defaults are only answered; the file appears with the first save, which writes nothing
  // through a link nor over it.
  auto status = file_status(path);
  if (!status && !is_link_leading_nowhere(path)) {
    return std::unexpected(std::move(status.error()));
  }
  if (!status || *status == FileStatus::Missing) {
    return AppSettings{};
  }
  auto text = read_text_file(path);
  if (!text) {
    return std::unexpected(std::move(text.error()));
  }
  auto settings = parse_settings(*text);
  if (!settings) {
    return std::unexpected(settings_parse_error(settings.error().text()));
  }
  return std::move(*settings);
}

Result<void> save_settings(const AppHandle& app, const AppSettings& settings) {
  auto locked = lock_app_data_dir(app);
  if (!locked) {
    return std::unexpected(std::move(locked.error()));
  }
  const std::filesystem::path& dir = locked->path;
  return write_file_atomic(dir / kSettingsFileName, settings_to_pretty_json(settings));
}

}  // namespace pavix::commands
