// export_data and import_data. Export holds the AppState lock through the whole backup, its key
// derivation included; import opens the backup first and holds the locks only while it decides
// what to write and writes it.
#include "commands/app_state.h"
#include "commands/blank_text.h"
#include "commands/command_bodies.h"
#include "commands/error_texts.h"
#include "commands/first_start.h"
#include "commands/unchanged_vault.h"
#include "vault/data_dir.h"
#include "vault/file_io.h"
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
  auto read = load_groups_decrypted(app, *guard.session());
  if (!read) {
    return std::unexpected(std::move(read.error()));
  }
  // The backup is not the page's list: a state of another program's that it read stays unseen,
  // so that the page's next save cannot drop it.
  if (read->seeded) {
    guard.seen_vault() = std::move(read->stamp);
  }
  const ExportPackage package{1, std::move(read->value)};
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
  auto locked = lock_app_data_dir(app);
  if (!locked) {
    return std::unexpected(std::move(locked.error()));
  }
  const std::filesystem::path& dir = locked->path;
  auto auth_status = file_status(dir / kAuthFileName);
  if (!auth_status) {
    return std::unexpected(std::move(auth_status.error()));
  }

  AppState::Guard guard = state.lock();
  if (guard.poisoned()) {
    return std::unexpected(session_lock_error(std::move(guard)));
  }
  std::optional<SessionKey>& session = guard.session();
  if (*auth_status == FileStatus::Present) {
    // Restoring into the unlocked vault keeps its master password and its key.
    if (!session) {
      return std::unexpected(AppError::session_invalid());
    }
    const std::filesystem::path vault_path = dir / kVaultFileName;
    if (auto unchanged = check_vault_unchanged(guard, vault_path); !unchanged) {
      return std::unexpected(std::move(unchanged.error()));
    }
    auto saved = save_groups_encrypted_at(vault_path, *session, package->groups);
    if (!saved) {
      return std::unexpected(std::move(saved.error()));
    }
    guard.seen_vault() = std::move(*saved);
    return std::move(package->groups);
  }
  // First start: the backup's password becomes the master password.
  SessionKey key = new_session_key(import_password);
  auto written = write_first_vault(dir, key, package->groups, import_password);
  if (!written) {
    zeroize_session_key(key);
    return std::unexpected(std::move(written.error()));
  }
  wipe_session(session);
  session = std::move(key);
  guard.seen_vault() = std::move(*written);
  return std::move(package->groups);
}

}  // namespace pavix::commands
