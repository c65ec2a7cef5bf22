// The look at "data.enc" before a save, and the save that follows it.
#include "commands/unchanged_vault.h"

#include "vault/data_dir.h"
#include "vault/file_io.h"

namespace pavix::commands {

Result<void> check_vault_unchanged(AppState::Guard& guard,
                                   const std::filesystem::path& vault_path) {
  auto status = file_status(vault_path);
  if (!status) {
    return std::unexpected(std::move(status.error()));
  }
  if (*status == FileStatus::Missing) {
    return {};
  }
  auto stamp = read_vault_head_stamp(vault_path);
  if (!stamp) {
    return std::unexpected(std::move(stamp.error()));
  }
  // A file damaged in place holds nothing the page's list would drop, and that list may be the
  // owner's only good copy.
  if (!*stamp) {
    return {};
  }
  // What is there now is no state this session has seen, so it cannot tell what the page's list
  // would drop; the page shows its lock screen and the next unlock reads what is there.
  if (!guard.seen_vault() || **stamp != *guard.seen_vault()) {
    end_session(guard);
    return std::unexpected(AppError::session_invalid());
  }
  return {};
}

Result<void> save_over_seen_vault(const AppHandle& app, AppState& state, const VaultWrite& write) {
  AppState::Guard guard = state.lock();
  if (guard.poisoned()) {
    return std::unexpected(session_lock_error(std::move(guard)));
  }
  if (!guard.session()) {
    return std::unexpected(AppError::session_invalid());
  }
  auto locked = lock_app_data_dir(app);
  if (!locked) {
    return std::unexpected(std::move(locked.error()));
  }
  const std::filesystem::path& dir = locked->path;
  const std::filesystem::path vault_path = dir / kVaultFileName;
  if (auto unchanged = check_vault_unchanged(guard, vault_path); !unchanged) {
    return unchanged;
  }
  auto stamp = write(vault_path, *guard.session());
  if (!stamp) {
    return std::unexpected(std::move(stamp.error()));
  }
  guard.seen_vault() = std::move(*stamp);
  return {};
}

}  // namespace pavix::commands
