// set_master_password, verify_master_password and change_master_password. Each holds the data
// folder's lock from its first look at the files to its last rename, and takes the AppState lock
// only to store its new session key, as the last step.
#include "commands/app_state.h"
#include "commands/blank_text.h"
#include "commands/command_bodies.h"
#include "commands/error_texts.h"
#include "commands/first_start.h"
#include "commands/interrupted_change.h"
#include "vault/base64.h"
#include "vault/data_dir.h"
#include "vault/file_io.h"
#include "vault/record_json.h"
#include "vault/sealed_record.h"
#include "vault/seed_vault.h"
#include "vault/staged_verifier.h"
#include "vault/vault_file.h"
#include "vault/verifier.h"

namespace pavix::commands {

namespace {

// A new key that will not be stored is wiped before the error leaves.
AppError discard_key(SessionKey& key, AppError error) {
  zeroize_session_key(key);
  return error;
}

// "data.enc" read and parsed.
Result<EncryptedPayload> read_vault_record(const std::filesystem::path& vault_path) {
  auto text = read_text_file(vault_path);
  if (!text) {
    return std::unexpected(std::move(text.error()));
  }
  auto payload = parse_payload(*text);
  if (!payload) {
    return std::unexpected(json_app_error(payload.error()));
  }
  return std::move(*payload);
}

// The session key for an ordinary unlock: derived from the password and the salt that
// "data.enc" carries, with the stamp of that file. The vault itself is not opened here.
Result<Stamped<SessionKey>> key_for_existing_vault(const std::filesystem::path& vault_path,
                                         std::string_view password) {
  auto stamp = read_vault_stamp(vault_path);
  if (!stamp) {
    return std::unexpected(std::move(stamp.error()));
  }
  auto salt = base64_decode(stamp->salt);
  if (!salt) {
    return std::unexpected(AppError::crypto(texts::kSaltDecodeFailed + salt.error().text()));
  }
  auto key = derive_session_key(password, *salt);
  if (!key) {
    return std::unexpected(std::move(key.error()));
  }
  return Stamped<SessionKey>{std::move(*key), std::move(*stamp)};
}

// The groups a change re-seals, with the stamp of the "data.enc" they came from; no stamp where
// the file was missing and they are the seed.
struct VaultToReseal {
  std::vector<Group> groups;
  std::optional<VaultStamp> stamp;
};

// The groups of the vault as it stands under the current password: a missing "data.enc" is the
// seed vault. The seed is not written under the current password first: the change's one write
// of the vault is then its point of no return, and a change that fails before it leaves the
// folder, and the key a session holds, exactly as they were.
Result<VaultToReseal> vault_under_current_password(const std::filesystem::path& vault_path,
                                                   std::string_view current_password) {
  auto status = file_status(vault_path);
  if (!status) {
    return std::unexpected(std::move(status.error()));
  }
  if (*status == FileStatus::Missing) {
    return VaultToReseal{default_groups(), std::nullopt};
  }
  auto record = read_vault_record(vault_path);
  if (!record) {
    return std::unexpected(std::move(record.error()));
  }
  auto plaintext = decrypt_with_password(*record, current_password);
  if (!plaintext) {
    return std::unexpected(std::move(plaintext.error()));
  }
  auto groups = groups_from_slice(*plaintext);
  if (!groups) {
    return std::unexpected(json_app_error(groups.error()));
  }
  return VaultToReseal{std::move(*groups), VaultStamp{record->salt, record->nonce}};
}

}  // namespace

Result<void> set_master_password(const AppHandle& app, AppState& state, std::string_view password) {
  auto locked = lock_app_data_dir(app);
  if (!locked) {
    return std::unexpected(std::move(locked.error()));
  }
  const std::filesystem::path& dir = locked->path;
  auto auth_status = file_status(dir / kAuthFileName);
  if (!auth_status) {
    return std::unexpected(std::move(auth_status.error()));
  }
  if (*auth_status == FileStatus::Present) {
    return std::unexpected(AppError::other(texts::kPasswordAlreadySet));
  }
  if (is_blank(password)) {
    return std::unexpected(AppError::other(texts::kPasswordEmpty));
  }
  SessionKey key = new_session_key(password);
  auto written = write_first_vault(dir, key, default_groups(), password);
  if (!written) {
    return std::unexpected(discard_key(key, std::move(written.error())));
  }
  return store_session_key(state, std::move(key), std::move(*written));
}

Result<bool> verify_master_password(const AppHandle& app, AppState& state,
                                    std::string_view password) {
  // Held through the settlement, the seed and the removal of leftovers: another process's change
  // in progress stages a verifier that only it may drop.
  auto locked = lock_app_data_dir(app);
  if (!locked) {
    return std::unexpected(std::move(locked.error()));
  }
  const std::filesystem::path& dir = locked->path;
  auto pending = settle_interrupted_change(dir, password);
  if (!pending) {
    return std::unexpected(std::move(pending.error()));
  }
  if (pending->outcome == PendingChange::Refused) {
    return false;
  }
  if (pending->outcome == PendingChange::Settled) {
    if (auto stored =
            store_session_key(state, std::move(pending->key->value), std::move(pending->key->stamp));
        !stored) {
      return std::unexpected(std::move(stored.error()));
    }
    return true;
  }
  auto verified = verify_password(app, password);
  if (!verified) {
    return std::unexpected(std::move(verified.error()));
  }
  if (!*verified) {
    return false;
  }
  const std::filesystem::path vault_path = dir / kVaultFileName;
  auto vault_status = file_status(vault_path);
  if (!vault_status) {
    return std::unexpected(std::move(vault_status.error()));
  }
  std::optional<Stamped<SessionKey>> unlock;
  if (*vault_status == FileStatus::Missing) {
    SessionKey key = new_session_key(password);
    auto saved = save_groups_encrypted_at(vault_path, key, default_groups());
    if (!saved) {
      return std::unexpected(discard_key(key, std::move(saved.error())));
    }
    unlock.emplace(Stamped<SessionKey>{std::move(key), std::move(*saved)});
  } else {
    auto derived = key_for_existing_vault(vault_path, password);
    if (!derived) {
      return std::unexpected(std::move(derived.error()));
    }
    unlock.emplace(std::move(*derived));
  }
  if (auto stored = store_session_key(state, std::move(unlock->value), std::move(unlock->stamp));
      !stored) {
    return std::unexpected(std::move(stored.error()));
  }
  // The settlement read the staged verifier's status and found no change to finish: whatever a
  // change left (its temporary file, or a verifier staged over a vault it never wrote) never
  // took effect, now that "auth.json" has opened the vault.
  discard_staged_verifier(dir);
  return true;
}

Result<void> change_master_password(const AppHandle& app, AppState& state,
                                    std::string_view current_password,
                                    std::string_view new_password) {
  // Only the new password is tested for blankness, and before the current one is checked.
  if (is_blank(new_password)) {
    return std::unexpected(AppError::other(texts::kNewPasswordEmpty));
  }
  // From the check of the current password to the last rename: a save by another process in
  // between would be sealed over by the vault as this change read it.
  auto locked = lock_app_data_dir(app);
  if (!locked) {
    return std::unexpected(std::move(locked.error()));
  }
  const std::filesystem::path& dir = locked->path;
  auto pending = settle_interrupted_change(dir, current_password);
  if (!pending) {
    return std::unexpected(std::move(pending.error()));
  }
  if (pending->outcome == PendingChange::Refused) {
    return std::unexpected(AppError::password_mismatch());
  }
  // A new change would stage its verifier over the one in force: with "auth.json" still the
  // old one, a crash before its vault is sealed would leave no verifier for that vault.
  if (pending->unpromoted) {
    zeroize_session_key(pending->key->value);
    return std::unexpected(std::move(*pending->unpromoted));
  }
  auto verified = verify_password(app, current_password);
  if (!verified) {
    return std::unexpected(std::move(verified.error()));
  }
  if (!*verified) {
    return std::unexpected(AppError::password_mismatch());
  }
  const std::filesystem::path vault_path = dir / kVaultFileName;
  auto current = vault_under_current_password(vault_path, current_password);
  if (!current) {
    return std::unexpected(std::move(current.error()));
  }
  SessionKey key = new_session_key(new_password);
  // The new verifier is staged before the vault is re-sealed, so that after a crash at any moment
  // one of the two verifiers belongs to the password that opens "data.enc". The vault's rename is
  // the change's point of no return: before it nothing the current password opens has changed;
  // from it on the new password is in force, and the staged verifier says so until it replaces
  // "auth.json" (here, or at the next unlock should this rename fail).
  if (auto staged = write_verifier_file(dir / kStagedAuthFileName, new_password); !staged) {
    discard_staged_verifier(dir);
    return std::unexpected(discard_key(key, std::move(staged.error())));
  }
  auto saved = save_groups_encrypted_at(vault_path, key, current->groups);
  if (!saved) {
    discard_staged_verifier(dir);
    return std::unexpected(discard_key(key, std::move(saved.error())));
  }
  finish_staged_verifier(dir);
  return store_changed_session_key(state, std::move(key), current->stamp, std::move(*saved));
}

}  // namespace pavix::commands
