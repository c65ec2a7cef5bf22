// The lock that serialises who becomes the single instance: an flock on a file beside the
// socket, held while a launch probes, removes a stale socket and binds its own.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace pavix::shell {

enum class LockFailure {
  NotOurs,   // the lock path is a link, not a plain file, or another user's file
  TimedOut,  // another process held the lock until the deadline
  Failed,    // the file could not be opened or locked for another reason
};

struct LockError {
  LockFailure failure;
  std::string message;
};

// The socket path with ".lock" appended.
std::filesystem::path instance_lock_path(const std::filesystem::path& socket_path);

class InstanceLock {
 public:
  // Opens (creating it 0600, never through a link) and locks the file; only our own uid's file.
  static std::expected<InstanceLock, LockError> acquire(
      const std::filesystem::path& lock_path, std::chrono::steady_clock::time_point deadline);
  InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
  }
  InstanceLock& operator=(InstanceLock&&) = delete;
  InstanceLock(const InstanceLock&) = delete;
  ~InstanceLock();

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace pavix::shell
