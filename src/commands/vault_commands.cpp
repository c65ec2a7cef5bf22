// is_master_password_set, lock_app, get_groups and save_groups. The two vault commands hold the
// AppState lock from the session test until "data.enc" is read or written.
#include <utility>

#include "commands/app_state.h"
#include "commands/command_bodies.h"
#include "commands/unchanged_vault.h"
#include "vault/data_dir.h"
#include "vault/file_io.h"
#include "vault/staged_verifier.h"
#include "vault/vault_file.h"

namespace pavix::commands {

Result<bool> is_master_password_set(const AppHandle& app) {
  auto dir = ensure_app_data_dir(app);
  if (!dir) {
    return std::unexpected(std::move(dir.error()));
  }
  auto auth_status = file_status(*dir / kAuthFileName);
  if (!auth_status) {
    return std::unexpected(std::move(auth_status.error()));
  }
  // A vault file whose status cannot be read, or a link whose target is not there, stops the
  // start here: the set-up screen would offer to write a new vault over the owner's.
  for (const char* name : {kVaultFileName, kStagedAuthFileName}) {
    if (auto status = file_status(*dir / name); !status) {
      return std::unexpected(std::move(status.error()));
    }
  }
  return *auth_status == FileStatus::Present;
}

void lock_app(AppState& state) {
  clear_session(state);
}

Result<GroupsJson> get_groups(const AppHandle& app, AppState& state) {
  AppState::Guard guard = state.lock();
  if (guard.poisoned()) {
    return std::unexpected(session_lock_error(std::move(guard)));
  }
  if (!guard.session()) {
    return std::unexpected(AppError::session_invalid());
  }
  auto read = load_groups_compact(app, *guard.session());
  if (!read) {
    return std::unexpected(std::move(read.error()));
  }
  guard.seen_vault() = std::move(read->stamp);
  return GroupsJson{std::move(read->value)};
}

Result<void> save_groups(const AppHandle& app, AppState& state, const std::vector<Group>& groups) {
  return save_over_seen_vault(app, state, [&](const auto& vault_path, const SessionKey& key) {
    return save_groups_encrypted_at(vault_path, key, groups);
  });
}

Result<void> save_groups_text(const AppHandle& app, AppState& state, std::string_view groups_text) {
  return save_over_seen_vault(app, state, [&](const auto& vault_path, const SessionKey& key) {
    return save_groups_text_encrypted_at(vault_path, key, groups_text);
  });
}

}  // namespace pavix::commands
