// "data.enc": the whole group list sealed under the session key.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "commands/app_error.h"
#include "commands/app_handle.h"
#include "commands/session_key.h"
#include "vault/records.h"
#include "vault/vault_stamp.h"

namespace pavix {

// Seals the groups and replaces "data.enc"; answers the stamp written. Nothing on disk changes
// unless the final rename happens. With the stored session key the caller holds the AppState
// lock and passes the key where it lies.
Result<VaultStamp> save_groups_encrypted(const AppHandle& app, const SessionKey& key,
                                         const std::vector<Group>& groups);
// The same into the "data.enc" at a path already resolved.
Result<VaultStamp> save_groups_encrypted_at(const std::filesystem::path& vault_path,
                                            const SessionKey& key,
                                            const std::vector<Group>& groups);
// The same for groups already in their compact form (a text is_canonical_groups_text accepts),
// sealed as it stands.
Result<VaultStamp> save_groups_text_encrypted_at(const std::filesystem::path& vault_path,
                                                 const SessionKey& key,
                                                 std::string_view groups_text);

// A read of the unlocked vault, and whether the file it read is the seed that this read wrote.
template <typename T>
struct VaultRead : Stamped<T> {
  bool seeded = false;
};

// Reads and opens "data.enc" under the session key; when the file is missing, writes the seed
// vault under the same key, holding the data folder's lock, and returns it. Either way with the
// stamp of the file read or written. The caller holds the AppState lock.
Result<VaultRead<std::vector<Group>>> load_groups_decrypted(const AppHandle& app,
                                                            const SessionKey& key);

// The same, as the compact JSON of the groups (get_groups' answer), with the same errors.
Result<VaultRead<std::string>> load_groups_compact(const AppHandle& app, const SessionKey& key);

}  // namespace pavix
