// Whole-file reads and atomic replacement of the vault's files.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "commands/app_error.h"

namespace pavix {

enum class FileStatus { Present, Missing };

// What the status (following symbolic links) says of a path. Missing only where nothing is
// there: ENOENT or ENOTDIR, and no link at the path either. Any other failure is the Io error, a
// link whose target is missing included: neither is proof that the vault is gone, and taking it
// for missing would write a new one over it.
Result<FileStatus> file_status(const std::filesystem::path& path);

// The whole content as text; Io when it cannot be opened or read, is no regular file
// (read_regular_file) or is not valid UTF-8.
Result<std::string> read_text_file(const std::filesystem::path& path);

// The fixed temporary sibling of earlier writes, removed as a leftover by every write: the
// extension replaced by "tmp" ("data.enc" -> "data.tmp"), or ".tmp" appended to a name without
// one ("noext", ".hidden"). Each write's own temporary name is made from it (own_temp_file.h).
std::filesystem::path temp_path_for(const std::filesystem::path& target);

// Replaces the target's content: write a temporary sibling of this write's own (made afresh,
// 0600), flush it to the disk, rename it over the target and flush the folder. The caller holds
// the folder's lock, under which stale temporary files of the target's kind are removed first. Io,
// with nothing written, where the target's status cannot be read or it is a link leading nowhere;
// a write that fails removes its temporary file. The rename is the one point of no return:
// a failure before it is answered and leaves the target as it was; after it the write has
// succeeded (see flush_folder_after_rename). The folder loses its group and other bits on the way.
Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// The same, but the target is put in place only where nothing is at its path yet: false, with
// the temporary file removed and the target untouched, when something is. On a file system
// with neither a rename that never replaces nor hard links (FAT, exFAT), a look at the target
// and a plain rename, kept apart from other writers by the folder's lock.
Result<bool> write_new_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// The same, with the content handed to the writer in pieces as it is made, so that a large file
// needs no buffer of its size. An error from produce (its own or the writer's) ends the write
// before the rename.
using FileWriter = std::function<Result<void>(std::string_view)>;
Result<void> write_file_atomic_streamed(const std::filesystem::path& target,
                                        const std::function<Result<void>(const FileWriter&)>& produce);

// The full flush of a descriptor, retried when interrupted: 0, else -1 with errno set.
int full_sync(int fd);

// Flushes a folder's entries (a rename in it) to the disk.
Result<void> sync_folder(const std::filesystem::path& folder);

// After a rename has put a new file in place, the change stands whatever follows: a folder that
// cannot be flushed is tried once more, then reported as one warning line on standard error.
void flush_folder_after_rename(const std::filesystem::path& folder);

}  // namespace pavix
