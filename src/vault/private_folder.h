// Folders that only their owner may enter: the data directory and the web view's storage.
#pragma once

#include <filesystem>

namespace pavix {

inline constexpr unsigned kPrivateFolderMode = 0700;
inline constexpr unsigned kPrivateFileMode = 0600;

// Creates the folder and its missing parents, each new one 0700 (the umask may only take more
// away) and flushed into its parent before the next is made. A folder that exists already, or
// that appears meanwhile, counts as created. Returns 0 or the errno of the failure.
int create_private_folder(const std::filesystem::path& path);

// Takes the group and other bits off an existing folder. Best effort: a folder that is not ours,
// or a file system without modes, keeps what it has.
void make_folder_private(const std::filesystem::path& path);

// Both: what a folder that the program keeps its own files in needs before it is used.
int ensure_private_folder(const std::filesystem::path& path);

}  // namespace pavix
