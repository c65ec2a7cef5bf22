// Replacing the installed program with a verified update, atomically: a sibling file is written
// and flushed, then renamed over the program, so the program is either the old or the new one.
#pragma once

#include <filesystem>
#include <string_view>

#include "shell/updater/update_error.h"

namespace pavix::updater {

// target must exist (its permission bits carry over); a symbolic link is followed to the file
// it names. Fails with InstallFailed, leaving target untouched, where the folder is not
// writable or a write fails.
UpdateResult<void> install_program(const std::filesystem::path& target, std::string_view bytes);

// The running executable, as the kernel names it.
UpdateResult<std::filesystem::path> running_executable();

}  // namespace pavix::updater
