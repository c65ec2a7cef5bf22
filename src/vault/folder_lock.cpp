// flock on the folder's own descriptor: no lock file is left beside the vault.
#include "vault/folder_lock.h"

#include <sys/file.h>

#include <cerrno>

namespace pavix {

Result<FolderLock> lock_folder(const std::filesystem::path& folder) {
  FileDescriptor fd(open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) {
    return std::unexpected(AppError::io_from_errno(errno));
  }
  int rc = -1;
  do {
    rc = ::flock(fd.get(), LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) {
    return std::unexpected(AppError::io_from_errno(errno));
  }
  return FolderLock(std::move(fd));
}

}  // namespace pavix
