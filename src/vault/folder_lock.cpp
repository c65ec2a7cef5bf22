// flock on a folder of the owner's own making inside the data folder. The data folder itself
// will not do: a folder made by hand may have let another account open it before it became
// private, and a descriptor kept from then could hold its lock for ever. flock cannot wait with
// a deadline, so the lock is tried again and again, soon at first and then less often.
#include "vault/folder_lock.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "vault/private_folder.h"

namespace pavix {

namespace {

constexpr std::chrono::microseconds kFirstRetry{50};
constexpr std::chrono::microseconds kLongestRetry{2'000};

bool locks_unsupported(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

// Where nothing may be made (a read-only disk or folder) nothing can be written either, and the
// data folder's own lock still keeps two of the owner's programs apart.
bool cannot_be_made(int error) {
  return error == EROFS || error == EACCES || error == EPERM;
}

int open_folder(const std::filesystem::path& folder) {
  return open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Only the owner made it and only the owner may open it: no earlier descriptor of another
// account can lead to it.
bool owners_alone(int fd, bool modes_ignored) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
         (modes_ignored || (status.st_mode & 077) == 0);
}

Result<FileDescriptor> open_lock_target(const std::filesystem::path& folder) {
  const std::filesystem::path target = folder / kLockFolderName;
  // A second round only after a foreign or shared folder was taken away.
  for (int round = 0; round < 2; ++round) {
    if (int error = create_private_folder(target); error != 0) {
      if (!cannot_be_made(error)) {
        return std::unexpected(AppError::io_from_errno(error));
      }
      FileDescriptor fd(open_folder(folder));
      if (fd.get() < 0) {
        return std::unexpected(AppError::io_from_errno(errno));
      }
      return fd;
    }
    FileDescriptor fd(open_folder(target));
    if (fd.get() < 0) {
      return std::unexpected(AppError::io_from_errno(errno));
    }
    // A folder just made 0700 that still shows other bits is on a file system without modes of
    // its own (FAT, exFAT): there the mount decides who may enter, for every file alike.
    if (owners_alone(fd.get(), round == 1)) {
      return fd;
    }
    if (::rmdir(target.c_str()) != 0 && errno != ENOENT) {
      return std::unexpected(AppError::io_from_errno(errno));
    }
  }
  return std::unexpected(AppError::io_from_errno(EACCES));
}

}  // namespace

Result<FolderLock> lock_folder(const std::filesystem::path& folder) {
  auto fd = open_lock_target(folder);
  if (!fd) {
    return std::unexpected(std::move(fd.error()));
  }
  const auto give_up = std::chrono::steady_clock::now() + kFolderLockDeadline;
  std::chrono::microseconds retry = kFirstRetry;
  while (::flock(fd->get(), LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (locks_unsupported(error)) {
      break;
    }
    // An interrupted call waits like a busy lock: a flock that keeps being interrupted must
    // not hold the window past the deadline.
    if (error != EWOULDBLOCK && error != EINTR) {
      return std::unexpected(AppError::io_from_errno(error));
    }
    if (std::chrono::steady_clock::now() >= give_up) {
      return std::unexpected(AppError::io_from_errno(error));
    }
    std::this_thread::sleep_for(retry);
    retry = std::min(retry * 2, kLongestRetry);
  }
  return FolderLock(std::move(*fd));
}

}  // namespace pavix
