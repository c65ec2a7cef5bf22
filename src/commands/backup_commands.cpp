// export_data and import_data. Export holds the AppState lock through the whole backup, its key
// derivation included; import opens the backup first and holds the lock only while it writes.
#include "commands/app_state.h"
#include "commands/blank_text.h"
#include "commands/command_bodies.h"
#include "commands/error_texts.h"
#include "commands/first_start.h"
#include "vault/data_dir.h"
#include "vault/record_json.h"
#include "vault/sealed_record.h"
#include "vault/vault_file.h"
#include "vault/verifier.h"

namespace pavix::commands {

Result<std::string> export_data(const AppHandle& app, AppState& state,
                                std::string_view export_password) {
  if (is_blank(export_password)) {
    return std::unexpected(AppError::other(texts::kExportPasswordEmpty));
  }
  AppState::Guard guard = state.lock();
  if (guard.poisoned()) {
    return std::unexpected(session_lock_error(std::move(guard)));
  }
  if (!guard.session()) {
    return std::unexpected(AppError::session_invalid());
  }
  auto groups = load_groups_decrypted(app, *guard.session());
  if (!groups) {
    return std::unexpected(std::move(groups.error()));
  }
  const ExportPackage package{1, std::move(*groups)};
  auto sealed = encrypt_with_password(export_package_to_compact_json(package), export_password);
  if (!sealed) {
    return std::unexpected(std::move(sealed.error()));
  }
  return payload_to_pretty_json(*sealed);
}

Result<std::vector<Group>> import_data(const AppHandle& app, AppState& state,
                                       std::string_view import_password,
                                       std::string_view raw_content) {
  auto payload = parse_payload(raw_content);
  if (!payload) {
    return std::unexpected(
        AppError::invalid_format(texts::kInvalidBackup + payload.error().text()));
  }
  auto plaintext = decrypt_with_password(*payload, import_password);
  if (!plaintext) {
    return std::unexpected(std::move(plaintext.error()));
  }
  auto package = export_package_from_slice(*plaintext);
  if (!package) {
    return std::unexpected(
        AppError::invalid_format(texts::kBackupParseFailed + package.error().text()));
  }
  auto password_set = is_password_set(app);
  if (!password_set) {
    return std::unexpected(std::move(password_set.error()));
  }

  AppState::Guard guard = state.lock();
  if (guard.poisoned()) {
    return std::unexpected(session_lock_error(std::move(guard)));
  }
  std::optional<SessionKey>& session = guard.session();
  if (*password_set) {
    // Restoring into the unlocked vault keeps its master password and its key.
    if (!session) {
      return std::unexpected(AppError::session_invalid());
    }
    if (auto saved = save_groups_encrypted(app, *session, package->groups); !saved) {
      return std::unexpected(std::move(saved.error()));
    }
    return std::move(package->groups);
  }
  // First start: the backup's password becomes the master password.
  SessionKey key = new_session_key(import_password);
  if (auto written = write_first_vault(app, key, package->groups, import_password); !written) {
    zeroize_session_key(key);
    return std::unexpected(std::move(written.error()));
  }
  wipe_session(session);
  session = std::move(key);
  return std::move(package->groups);
}

}  // namespace pavix::commands
