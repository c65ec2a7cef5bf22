// An advisory lock on the data folder itself, held by every command from its first look at the
// files that decides what it writes until its last rename, so that two processes on one folder
// never act on what the other is about to change.
#pragma once

#include <chrono>
#include <filesystem>

#include "commands/app_error.h"
#include "vault/file_descriptor.h"

namespace pavix {

// Held until destroyed, for one command at a time: one process never takes it twice.
class FolderLock {
 public:
  explicit FolderLock(FileDescriptor fd) : fd_(std::move(fd)) {}

 private:
  FileDescriptor fd_;
};

// Made 0700 inside the data folder by the first command that locks it; the lock is taken on it.
inline constexpr const char* kLockFolderName = ".lock";

// Commands run on the window's thread: a lock another process keeps must not freeze it for
// longer than this.
inline constexpr std::chrono::milliseconds kFolderLockDeadline{10'000};

// The folder's exclusive lock, taken on its lock folder (made when missing). Io "Resource
// temporarily unavailable (os error 11)" when another holder keeps it past the deadline, Io
// "Interrupted system call (os error 4)" when every try is interrupted until then; Io when the
// lock folder cannot be made or opened. Where nothing can be made the data folder itself is
// locked. A file system without locks gives one that holds nothing, so a vault there still works.
Result<FolderLock> lock_folder(const std::filesystem::path& folder);

}  // namespace pavix
