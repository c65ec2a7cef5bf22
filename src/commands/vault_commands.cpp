// is_master_password_set, lock_app, get_groups and save_groups. The two vault commands hold the
// AppState lock from the session test until "data.enc" is read or written.
#include <utility>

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

namespace {

// One vault step with the session key where it lies, under the AppState lock.
template <typename Step>
auto with_session_key(AppState& state, const Step& step) -> decltype(step(std::declval<const SessionKey&>())) {
  AppState::Guard guard = state.lock();
  if (guard.poisoned()) {
    return std::unexpected(session_lock_error(std::move(guard)));
  }
  if (!guard.session()) {
    return std::unexpected(AppError::session_invalid());
  }
  return step(*guard.session());
}

}  // namespace

Result<GroupsJson> get_groups(const AppHandle& app, AppState& state) {
  return with_session_key(state, [&](const SessionKey& key) -> Result<GroupsJson> {
    auto text = load_groups_compact(app, key);
    if (!text) {
      return std::unexpected(std::move(text.error()));
    }
    return GroupsJson{std::move(*text)};
  });
}

Result<void> save_groups(const AppHandle& app, AppState& state, const std::vector<Group>& groups) {
  return with_session_key(
      state, [&](const SessionKey& key) { return save_groups_encrypted(app, key, groups); });
}

Result<void> save_groups_text(const AppHandle& app, AppState& state, std::string_view groups_text) {
  return with_session_key(
      state, [&](const SessionKey& key) { return save_groups_text_encrypted(app, key, groups_text); });
}

}  // namespace pavix::commands
