// The instance lock file: opened without following links, checked to be our own, flocked with
// a deadline so a launch never waits for good.
#include "shell/instance_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pavix::shell {

std::filesystem::path instance_lock_path(const std::filesystem::path& socket_path) {
  std::filesystem::path lock = socket_path;
  lock += ".lock";
  return lock;
}

std::expected<InstanceLock, LockError> InstanceLock::acquire(
    const std::filesystem::path& lock_path, std::chrono::steady_clock::time_point deadline) {
  auto failure = [&lock_path](LockFailure kind, const char* what, int error) {
    return std::unexpected(LockError{
        kind, std::string(what) + " " + lock_path.native() + ": " + std::strerror(error)});
  };
  mode_t previous = umask(077);
  int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  umask(previous);
  if (fd < 0) {
    // A link, or a file of another user that we may not open: either way not ours to lock.
    int error = errno;
    bool foreign = error == ELOOP || error == EACCES || error == EPERM;
    return failure(foreign ? LockFailure::NotOurs : LockFailure::Failed, "cannot open", error);
  }
  struct stat status{};
  if (fstat(fd, &status) != 0) {
    int error = errno;
    close(fd);
    return failure(LockFailure::Failed, "cannot inspect", error);
  }
  if (!S_ISREG(status.st_mode) || status.st_uid != getuid()) {
    close(fd);
    return failure(LockFailure::NotOurs, "not our lock file:", EPERM);
  }
  // Anyone who can open the file can hold the lock; only we may.
  if ((status.st_mode & 077) != 0 && fchmod(fd, 0600) != 0) {
    int error = errno;
    close(fd);
    return failure(LockFailure::Failed, "cannot restrict", error);
  }
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) {
      continue;
    }
    if (errno != EWOULDBLOCK) {
      int error = errno;
      close(fd);
      return failure(LockFailure::Failed, "cannot lock", error);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      close(fd);
      return failure(LockFailure::TimedOut, "still locked by another launch:", ETIMEDOUT);
    }
    poll(nullptr, 0, 5);
  }
  return InstanceLock(fd);
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

}  // namespace pavix::shell
