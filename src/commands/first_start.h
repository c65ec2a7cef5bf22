// The first master password of a folder, from set-up or from a first-start restore.
#pragma once

#include <string_view>
#include <vector>

#include "commands/app_error.h"
#include "commands/app_handle.h"
#include "commands/session_key.h"
#include "vault/records.h"

namespace pavix::commands {

// Writes the groups under the key, then "auth.json" for the password, while the folder has no
// verifier. Other "マスターパスワードはすでに設定されています" where one is there or appears
// before the last step. Holds the folder's lock, so that two first starts cannot meet.
Result<void> write_first_vault(const AppHandle& app, const SessionKey& key,
                               const std::vector<Group>& groups, std::string_view password);

}  // namespace pavix::commands
