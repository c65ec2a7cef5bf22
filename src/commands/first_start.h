// The first master password of a folder, from set-up or from a first-start restore.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "commands/app_error.h"
#include "commands/session_key.h"
#include "vault/records.h"
#include "vault/vault_stamp.h"

namespace pavix::commands {

// Writes the groups under the key, then "auth.json" for the password, while the folder has no
// verifier; answers the stamp of the vault written. Other "マスターパスワードはすでに設定されて
// います" where one is there or appears before the last step. The caller holds the folder's lock,
// so that two first starts cannot meet.
Result<VaultStamp> write_first_vault(const std::filesystem::path& dir, const SessionKey& key,
                                     const std::vector<Group>& groups, std::string_view password);

}  // namespace pavix::commands
