// Finding and creating the application data directory.
#include "vault/data_dir.h"

#include <sys/stat.h>

#include <cerrno>

#include "commands/error_texts.h"
#include "vault/file_io.h"

namespace pavix {

namespace {

bool is_folder(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Creates path and its missing parents (0o777 before the umask). A folder that exists already,
// or that appears meanwhile, counts as created. Returns 0 or the errno of the failure.
int create_dir_all(const std::filesystem::path& path) {
  if (path.empty()) {
    return 0;
  }
  if (::mkdir(path.c_str(), 0777) == 0) {
    return 0;
  }
  int error = errno;
  if (error != ENOENT) {
    return is_folder(path) ? 0 : error;
  }
  std::filesystem::path parent = path.parent_path();
  if (parent == path) {
    return error;
  }
  if (int parent_error = create_dir_all(parent); parent_error != 0) {
    return parent_error;
  }
  if (::mkdir(path.c_str(), 0777) == 0) {
    return 0;
  }
  error = errno;
  return is_folder(path) ? 0 : error;
}

}  // namespace

Result<std::filesystem::path> ensure_app_data_dir(const AppHandle& app) {
  auto dir = app.app_data_dir();
  if (!dir) {
    return std::unexpected(AppError::other(texts::kDataDirFailed + dir.error()));
  }
  if (!file_is_missing(*dir)) {
    return *dir;
  }
  if (int error = create_dir_all(*dir); error != 0) {
    return std::unexpected(AppError::io_from_errno(error));
  }
  return *dir;
}

Result<bool> is_password_set(const AppHandle& app) {
  auto dir = ensure_app_data_dir(app);
  if (!dir) {
    return std::unexpected(dir.error());
  }
  return !file_is_missing(*dir / kAuthFileName);
}

}  // namespace pavix
