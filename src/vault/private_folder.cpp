// Creating folders 0700 and bringing existing ones down to it.
#include "vault/private_folder.h"

#include <sys/stat.h>

#include <cerrno>

namespace pavix {

namespace {

// After mkdir failed with mkdir_error: 0 when a folder stands there now (made meanwhile), else the
// error to answer, that of the status read where it failed.
int error_unless_folder(const std::filesystem::path& path, int mkdir_error) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return errno == ENOENT ? mkdir_error : errno;
  }
  return S_ISDIR(status.st_mode) ? 0 : mkdir_error;
}

}  // namespace

int create_private_folder(const std::filesystem::path& path) {
  if (path.empty()) {
    return 0;
  }
  if (::mkdir(path.c_str(), kPrivateFolderMode) == 0) {
    return 0;
  }
  int error = errno;
  if (error != ENOENT) {
    return error_unless_folder(path, error);
  }
  std::filesystem::path parent = path.parent_path();
  if (parent == path) {
    return error;
  }
  if (int parent_error = create_private_folder(parent); parent_error != 0) {
    return parent_error;
  }
  if (::mkdir(path.c_str(), kPrivateFolderMode) == 0) {
    return 0;
  }
  error = errno;
  return error_unless_folder(path, error);
}

void make_folder_private(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return;
  }
  if ((status.st_mode & 077) == 0) {
    return;
  }
  (void)::chmod(path.c_str(), status.st_mode & kPrivateFolderMode);
}

int ensure_private_folder(const std::filesystem::path& path) {
  if (int error = create_private_folder(path); error != 0) {
    return error;
  }
  make_folder_private(path);
  return 0;
}

}  // namespace pavix
