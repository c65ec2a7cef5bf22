// flock on the folder's own descriptor: no lock file is left beside the vault. flock cannot wait
// with a deadline, so the lock is tried again and again, soon at first and then less often.
#include "vault/folder_lock.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace pavix {

namespace {

constexpr std::chrono::microseconds kFirstRetry{50};
constexpr std::chrono::microseconds kLongestRetry{2'000};

bool locks_unsupported(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

}  // namespace

Result<FolderLock> lock_folder(const std::filesystem::path& folder) {
  FileDescriptor fd(open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) {
    return std::unexpected(AppError::io_from_errno(errno));
  }
  const auto give_up = std::chrono::steady_clock::now() + kFolderLockDeadline;
  std::chrono::microseconds retry = kFirstRetry;
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR) {
      continue;
    }
    if (locks_unsupported(error)) {
      break;
    }
    if (error != EWOULDBLOCK) {
      return std::unexpected(AppError::io_from_errno(error));
    }
    if (std::chrono::steady_clock::now() >= give_up) {
      return std::unexpected(AppError::io_from_errno(EWOULDBLOCK));
    }
    std::this_thread::sleep_for(retry);
    retry = std::min(retry * 2, kLongestRetry);
  }
  return FolderLock(std::move(fd));
}

}  // namespace pavix
