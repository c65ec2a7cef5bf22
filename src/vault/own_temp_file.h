// The temporary file of one write: a name of its own beside the target, so that two writers
// whose folder locks do not meet (two mounts of one folder) never write into one file.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "commands/app_error.h"
#include "vault/file_descriptor.h"

namespace pavix {

// A temporary file younger than this may still be another writer's; older ones are leftovers.
inline constexpr std::chrono::minutes kStaleTempFileAge{5};

struct OwnTempFile {
  FileDescriptor fd;
  std::filesystem::path path;
};

// The name of one write's temporary file: the sibling temp_path_for gives, with "-" and 16
// random hex digits before its ".tmp" ("data.enc" -> "data-0123456789abcdef.tmp").
std::filesystem::path own_temp_path_for(const std::filesystem::path& target);

// Whether name is one that own_temp_path_for gives for target.
bool is_own_temp_name_of(const std::filesystem::path& target, std::string_view name);

// Made afresh (O_EXCL, no link followed, 0600) under a name that own_temp_path_for gives; Io
// when it cannot be.
Result<OwnTempFile> create_own_temp_file(const std::filesystem::path& target);

// Removes the temporary files of target's kind that are older than kStaleTempFileAge, left by
// writers that died; what cannot be looked at or removed stays.
void remove_stale_temp_files(const std::filesystem::path& target);

}  // namespace pavix
