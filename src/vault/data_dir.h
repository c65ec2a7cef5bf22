// The application data directory and the names of the three files kept in it.
#pragma once

#include <filesystem>

#include "commands/app_error.h"
#include "commands/app_handle.h"
#include "vault/folder_lock.h"

namespace pavix {

inline constexpr const char* kSettingsFileName = "settings.json";
inline constexpr const char* kAuthFileName = "auth.json";
inline constexpr const char* kVaultFileName = "data.enc";

// The data directory, created with its parents when nothing is at its path. Resolved afresh
// on every call. Other when the shell has no directory, Io when its status cannot be read or it
// cannot be created.
Result<std::filesystem::path> ensure_app_data_dir(const AppHandle& app);

// The data directory with its lock held (lock_folder), for a command that decides from the files
// and then writes; the errors of ensure_app_data_dir, then of lock_folder.
struct LockedDataDir {
  std::filesystem::path path;
  FolderLock lock;
};
Result<LockedDataDir> lock_app_data_dir(const AppHandle& app);

// Whether "auth.json" is present in the data directory (file_status); Io when its status cannot
// be read.
Result<bool> is_password_set(const AppHandle& app);

}  // namespace pavix
