// Promoting and discarding the staged verifier of a password change.
#include "vault/staged_verifier.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "commands/error_texts.h"
#include "vault/data_dir.h"
#include "vault/file_io.h"

namespace pavix {

// The rename replaces any existing "auth.json" in one step; on failure its errno becomes the Io
// error, and the folder is not flushed.
Result<void> promote_staged_verifier(const std::filesystem::path& dir) {
  const std::filesystem::path staged = dir / kStagedAuthFileName;
  if (std::rename(staged.c_str(), (dir / kAuthFileName).c_str()) != 0) {
    return std::unexpected(AppError::io_from_errno(errno));
  }
  flush_folder_after_rename(dir);
  return {};
}

Result<void> finish_staged_verifier(const std::filesystem::path& dir) {
  auto promoted = promote_staged_verifier(dir);
  if (!promoted) {
    // The second attempt is the same rename once more; only its error is kept and reported.
    promoted = promote_staged_verifier(dir);
  }
  if (!promoted) {
    std::fprintf(stderr, "%s%s\n", texts::kStagedVerifierKeptWarning,
                 promoted.error().detail().c_str());
  }
  return promoted;
}

// Both unlinks ignore their result, so a change that left nothing behind is not an error.
void discard_staged_verifier(const std::filesystem::path& dir) {
  const std::filesystem::path staged = dir / kStagedAuthFileName;
  (void)::unlink(staged.c_str());
  (void)::unlink(temp_path_for(staged).c_str());
}

}  // namespace pavix
