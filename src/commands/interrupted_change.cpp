// A change writes the staged verifier, then "data.enc" under the new password, then renames the
// staged verifier over "auth.json". Killed in between, it leaves two verifiers and one vault.
#include "commands/interrupted_change.h"

#include "commands/error_texts.h"
#include "commands/secret_text.h"
#include "vault/base64.h"
#include "vault/data_dir.h"
#include "vault/file_io.h"
#include "vault/record_json.h"
#include "vault/sealed_record.h"
#include "vault/staged_verifier.h"
#include "vault/verifier.h"

namespace pavix::commands {

namespace {

// The key derived from the password and the salt that "data.enc" carries, when it opens the
// vault; nullopt when the vault's tag refuses it.
Result<std::optional<Stamped<SessionKey>>> key_opening_vault(
    const std::filesystem::path& vault_path, std::string_view password) {
  auto text = read_text_file(vault_path);
  if (!text) {
    return std::unexpected(std::move(text.error()));
  }
  auto payload = parse_payload(*text);
  if (!payload) {
    return std::unexpected(json_app_error(payload.error()));
  }
  auto salt = base64_decode(payload->salt);
  if (!salt) {
    return std::unexpected(AppError::crypto(texts::kSaltDecodeFailed + salt.error().text()));
  }
  auto key = derive_session_key(password, *salt);
  if (!key) {
    return std::unexpected(std::move(key.error()));
  }
  auto plaintext = open_with_session_key(*key, *payload);
  if (!plaintext) {
    if (plaintext.error().kind() == ErrorKind::PasswordMismatch) {
      return std::nullopt;
    }
    return std::unexpected(std::move(plaintext.error()));
  }
  wipe_string(*plaintext);
  return std::optional<Stamped<SessionKey>>(Stamped<SessionKey>{
      std::move(*key), VaultStamp{std::move(payload->salt), std::move(payload->nonce)}});
}

}  // namespace

Result<Settlement> settle_interrupted_change(const std::filesystem::path& dir,
                                             std::string_view password) {
  const std::filesystem::path staged = dir / kStagedAuthFileName;
  const std::filesystem::path vault_path = dir / kVaultFileName;
  for (const std::filesystem::path* path : {&staged, &vault_path}) {
    auto status = file_status(*path);
    if (!status) {
      // Nothing is settled unread: the staged verifier may be the one in force, so it stays.
      return std::unexpected(std::move(status.error()));
    }
    if (*status == FileStatus::Missing) {
      return Settlement{};
    }
  }
  auto key = key_opening_vault(vault_path, password);
  if (!key) {
    return std::unexpected(std::move(key.error()));
  }
  if (!*key) {
    return Settlement{PendingChange::Refused, std::nullopt};
  }
  auto current = verify_password_file(dir / kAuthFileName, password);
  if (!current) {
    return std::unexpected(std::move(current.error()));
  }
  if (*current) {
    // Killed before the vault was re-sealed: the new password never took effect.
    discard_staged_verifier(dir);
    return Settlement{PendingChange::Settled, std::move(*key)};
  }
  // A broken staged verifier is only a leftover; it cannot be the one in force (it is whole before
  // the vault is re-sealed). One that cannot be read is an error, not a wrong password.
  auto next = verify_password_file(staged, password);
  if (!next && next.error().kind() != ErrorKind::Json) {
    return std::unexpected(std::move(next.error()));
  }
  if (!next || !*next) {
    return Settlement{PendingChange::Refused, std::nullopt};
  }
  // Killed after the vault was re-sealed: finish the change. Reading needs no write: where the
  // rename cannot be made (a read-only disk), the staged verifier stays in force and the next
  // unlock that can write finishes it.
  auto promoted = finish_staged_verifier(dir);
  if (!promoted) {
    return Settlement{PendingChange::Settled, std::move(*key), std::move(promoted.error())};
  }
  return Settlement{PendingChange::Settled, std::move(*key)};
}

}  // namespace pavix::commands
