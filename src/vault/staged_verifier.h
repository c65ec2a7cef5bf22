// The verifier of a password change in progress. It stands beside "auth.json" from before the
// vault is re-sealed under the new password until it replaces "auth.json", so that after a crash
// at any moment one of the two verifiers belongs to the password that opens "data.enc".
#pragma once

#include <filesystem>

#include "commands/app_error.h"

namespace pavix {

// Same form as "auth.json"; written through "auth.next.tmp", apart from the verifier's own
// temporary file.
inline constexpr const char* kStagedAuthFileName = "auth.next.json";

// Makes the staged verifier "auth.json" in one rename, and flushes the folder.
Result<void> promote_staged_verifier(const std::filesystem::path& dir);

// Promotes the staged verifier of a change already in force (its vault is in place). A rename
// that fails is tried once more, then reported on standard error: the staged verifier then
// stays in force, and the next unlock with its password promotes it. Answers the last
// rename's error, for a caller that must not go on without the promotion.
Result<void> finish_staged_verifier(const std::filesystem::path& dir);

// Removes what an interrupted change left: the staged verifier and its temporary file.
void discard_staged_verifier(const std::filesystem::path& dir);

}  // namespace pavix
