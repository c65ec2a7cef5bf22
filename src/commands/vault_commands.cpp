// is_master_password_set, lock_app, get_groups and save_groups. The two vault commands hold the
// AppState lock from the session test until "data.enc" is read or written.
#include "commands/app_state.h"
#include "commands/command_bodies.h"
#include "vault/data_dir.h"
#include "vault/vault_file.h"

namespace pavix::commands {

Result<bool> is_master_password_set(const AppHandle& app) {
  return is_password_set(app);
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
  auto text = load_groups_compact(app, *guard.session());
  if (!text) {
    return std::unexpected(std::move(text.error()));
  }
  return GroupsJson{std::move(*text)};
}

Result<void> save_groups(const AppHandle& app, AppState& state, const std::vector<Group>& groups) {
  AppState::Guard guard = state.lock();
  if (guard.poisoned()) {
    return std::unexpected(session_lock_error(std::move(guard)));
  }
  if (!guard.session()) {
    return std::unexpected(AppError::session_invalid());
  }
  return save_groups_encrypted(app, *guard.session(), groups);
}

}  // namespace pavix::commands
