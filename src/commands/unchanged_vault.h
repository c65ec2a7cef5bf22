// A save under the session key writes only over the "data.enc" whose groups the page holds.
// Another process on the same folder may have saved since, or changed the password: writing then
// would drop its save, or seal the vault under a key that no verifier opens any more.
#pragma once

#include <filesystem>
#include <functional>

#include "commands/app_error.h"
#include "commands/app_handle.h"
#include "commands/app_state.h"
#include "vault/vault_stamp.h"

namespace pavix::commands {

// Under the folder's lock: ok where "data.enc" is missing, holds no record at all, or is still the
// state the session saw. Another state ends the session and answers SessionInvalid; a status or
// file that cannot be read is the Io error, and the session stays.
Result<void> check_vault_unchanged(AppState::Guard& guard, const std::filesystem::path& vault_path);

// Seals what write seals into "data.enc" under the held session key: under the AppState lock, the
// session test, then the folder's lock, the check above and the write, whose stamp the session
// then remembers.
using VaultWrite =
    std::function<Result<VaultStamp>(const std::filesystem::path& vault_path, const SessionKey&)>;
Result<void> save_over_seen_vault(const AppHandle& app, AppState& state, const VaultWrite& write);

}  // namespace pavix::commands
