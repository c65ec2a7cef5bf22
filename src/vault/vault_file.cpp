// Saving and loading "data.enc" under the session key.
#include "vault/vault_file.h"

#include <optional>
#include <variant>

#include "vault/aes_gcm.h"
#include "vault/canonical_groups.h"
#include "vault/canonical_record.h"
#include "vault/data_dir.h"
#include "vault/file_io.h"
#include "vault/folder_lock.h"
#include "vault/record_json.h"
#include "vault/sealed_file.h"
#include "vault/sealed_record.h"
#include "vault/secure_wipe.h"
#include "vault/seed_vault.h"

namespace pavix {

Result<VaultStamp> save_groups_encrypted(const AppHandle& app, const SessionKey& key,
                                         const std::vector<Group>& groups) {
  auto dir = ensure_app_data_dir(app);
  if (!dir) {
    return std::unexpected(dir.error());
  }
  return save_groups_encrypted_at(*dir / kVaultFileName, key, groups);
}

Result<VaultStamp> save_groups_encrypted_at(const std::filesystem::path& vault_path,
                                            const SessionKey& key,
                                            const std::vector<Group>& groups) {
  std::string plaintext;
  plaintext.reserve(groups_compact_size(groups));
  write_groups_compact(plaintext, groups);
  auto saved = write_sealed_file(vault_path, key, plaintext);
  wipe_string(plaintext);
  return saved;
}

Result<VaultStamp> save_groups_text_encrypted_at(const std::filesystem::path& vault_path,
                                                 const SessionKey& key,
                                                 std::string_view groups_text) {
  return write_sealed_file(vault_path, key, groups_text);
}

namespace {

// The plaintext of "data.enc" under the session key: streamed from the vault's own form, else
// made in the buffer the file was read into.
Result<Stamped<std::string>> open_vault_file(const std::filesystem::path& path,
                                             const SessionKey& key) {
  if (auto opened = open_canonical_record(path, key)) {
    return Stamped<std::string>{std::move(opened->plaintext), std::move(opened->stamp)};
  }
  auto text = read_text_file(path);
  if (!text) {
    return std::unexpected(text.error());
  }
  auto payload = parse_payload_view(*text);
  if (!payload) {
    return std::unexpected(json_app_error(payload.error()));
  }
  VaultStamp stamp{payload->salt, payload->nonce};
  auto plaintext = open_with_session_key(key, *payload, std::move(*text));
  if (!plaintext) {
    return std::unexpected(plaintext.error());
  }
  return Stamped<std::string>{std::move(*plaintext), std::move(stamp)};
}

// What an unlocked read starts from: the plaintext of "data.enc", or, where the file is
// missing, the seed vault, written under the session key first.
using PlaintextOrSeed = std::variant<std::string, std::vector<Group>>;

Result<Stamped<PlaintextOrSeed>> open_or_seed(const AppHandle& app, const SessionKey& key) {
  auto dir = ensure_app_data_dir(app);
  if (!dir) {
    return std::unexpected(dir.error());
  }
  const std::filesystem::path path = *dir / kVaultFileName;
  auto status = file_status(path);
  if (!status) {
    return std::unexpected(std::move(status.error()));
  }
  // The seed is written under the folder's lock, and only where the vault is still missing:
  // another process may have written one since the look above.
  std::optional<FolderLock> lock;
  if (*status == FileStatus::Missing) {
    auto locked = lock_folder(*dir);
    if (!locked) {
      return std::unexpected(std::move(locked.error()));
    }
    lock.emplace(std::move(*locked));
    status = file_status(path);
    if (!status) {
      return std::unexpected(std::move(status.error()));
    }
  }
  if (*status == FileStatus::Missing) {
    std::vector<Group> seed = default_groups();
    auto saved = save_groups_encrypted_at(path, key, seed);
    if (!saved) {
      return std::unexpected(saved.error());
    }
    return Stamped<PlaintextOrSeed>{PlaintextOrSeed(std::move(seed)), std::move(*saved)};
  }
  auto opened = open_vault_file(path, key);
  if (!opened) {
    return std::unexpected(opened.error());
  }
  return Stamped<PlaintextOrSeed>{PlaintextOrSeed(std::move(opened->value)),
                                  std::move(opened->stamp)};
}

}  // namespace

Result<VaultRead<std::vector<Group>>> load_groups_decrypted(const AppHandle& app,
                                                            const SessionKey& key) {
  auto stored = open_or_seed(app, key);
  if (!stored) {
    return std::unexpected(stored.error());
  }
  using Read = VaultRead<std::vector<Group>>;
  if (auto* seed = std::get_if<std::vector<Group>>(&stored->value)) {
    return Read{{std::move(*seed), std::move(stored->stamp)}, true};
  }
  auto groups = groups_from_slice(std::get<std::string>(stored->value));
  if (!groups) {
    return std::unexpected(json_app_error(groups.error()));
  }
  return Read{{std::move(*groups), std::move(stored->stamp)}};
}

Result<VaultRead<std::string>> load_groups_compact(const AppHandle& app, const SessionKey& key) {
  auto stored = open_or_seed(app, key);
  if (!stored) {
    return std::unexpected(stored.error());
  }
  using Read = VaultRead<std::string>;
  if (const auto* seed = std::get_if<std::vector<Group>>(&stored->value)) {
    return Read{{groups_to_vec(*seed), std::move(stored->stamp)}, true};
  }
  std::string& plaintext = std::get<std::string>(stored->value);
  // The vault's own writer made this text: it is already the answer, and building hundreds of
  // thousands of cells only to write them out again would cost several times the vault.
  if (is_canonical_groups_text(plaintext)) {
    return Read{{std::move(plaintext), std::move(stored->stamp)}};
  }
  auto groups = groups_from_slice(plaintext);
  if (!groups) {
    return std::unexpected(json_app_error(groups.error()));
  }
  return Read{{groups_to_vec(*groups), std::move(stored->stamp)}};
}

}  // namespace pavix
