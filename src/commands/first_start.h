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

// Writes the groups under the key, then "auth.json" for the password, into a folder where the
// caller, holding the folder's lock, has found no verifier; answers the stamp of the vault
// written. Other "マスターパスワードはすでに設定されています" where a verifier appears before the
// last step all the same (a program that takes no lock): it is never replaced.
Result<VaultStamp> write_first_vault(const std::filesystem::path& dir, const SessionKey& key,
                                     const std::vector<Group>& groups, std::string_view password);

}  // namespace pavix::commands
