// An advisory lock on the data folder itself, held by the steps that must see the folder
// unchanged between a look and a write (a first start deciding that there is no verifier yet).
#pragma once

#include <filesystem>

#include "commands/app_error.h"
#include "vault/file_descriptor.h"

namespace pavix {

// Held until destroyed. Another process's first start waits for it.
class FolderLock {
 public:
  explicit FolderLock(FileDescriptor fd) : fd_(std::move(fd)) {}

 private:
  FileDescriptor fd_;
};

// Waits for the folder's exclusive lock. A file system without locks gives one that holds
// nothing, so a first start there still works; Io when the folder cannot be opened.
Result<FolderLock> lock_folder(const std::filesystem::path& folder);

}  // namespace pavix
