// Saving and loading "data.enc" under the session key.
#include "vault/vault_file.h"

#include <variant>

#include "vault/aes_gcm.h"
#include "vault/canonical_groups.h"
#include "vault/canonical_record.h"
#include "vault/data_dir.h"
#include "vault/file_io.h"
#include "vault/record_json.h"
#include "vault/sealed_file.h"
#include "vault/sealed_record.h"
#include "vault/secure_wipe.h"
#include "vault/seed_vault.h"

namespace pavix {

Result<std::string> read_vault_salt(const std::filesystem::path& path) {
  if (auto salt = read_canonical_record_salt(path)) {
    return std::move(*salt);
  }
  auto text = read_text_file(path);
  if (!text) {
    return std::unexpected(text.error());
  }
  auto salt = parse_payload_salt(*text);
  if (!salt) {
    return std::unexpected(json_app_error(salt.error()));
  }
  return std::move(*salt);
}

Result<void> save_groups_encrypted(const AppHandle& app, const SessionKey& key,
                                   const std::vector<Group>& groups) {
  auto dir = ensure_app_data_dir(app);
  if (!dir) {
    return std::unexpected(dir.error());
  }
  return save_groups_encrypted_at(*dir / kVaultFileName, key, groups);
}

Result<void> save_groups_encrypted_at(const std::filesystem::path& vault_path,
                                      const SessionKey& key, const std::vector<Group>& groups) {
  std::string plaintext;
  plaintext.reserve(groups_compact_size(groups));
  write_groups_compact(plaintext, groups);
  auto saved = write_sealed_file(vault_path, key, plaintext);
  wipe_string(plaintext);
  return saved;
}

Result<void> save_groups_text_encrypted(const AppHandle& app, const SessionKey& key,
                                        std::string_view groups_text) {
  auto dir = ensure_app_data_dir(app);
  if (!dir) {
    return std::unexpected(dir.error());
  }
  return write_sealed_file(*dir / kVaultFileName, key, groups_text);
}

namespace {

// The plaintext of "data.enc" under the session key: streamed from the vault's own form, else
// made in the buffer the file was read into.
Result<std::string> open_vault_file(const std::filesystem::path& path, const SessionKey& key) {
  if (auto plaintext = open_canonical_record(path, key)) {
    return std::move(*plaintext);
  }
  auto text = read_text_file(path);
  if (!text) {
    return std::unexpected(text.error());
  }
  auto payload = parse_payload_view(*text);
  if (!payload) {
    return std::unexpected(json_app_error(payload.error()));
  }
  return open_with_session_key(key, *payload, std::move(*text));
}

// What an unlocked read starts from: the plaintext of "data.enc", or, where the file is
// missing, the seed vault, written under the session key first.
using PlaintextOrSeed = std::variant<std::string, std::vector<Group>>;

Result<PlaintextOrSeed> open_or_seed(const AppHandle& app, const SessionKey& key) {
  auto dir = ensure_app_data_dir(app);
  if (!dir) {
    return std::unexpected(dir.error());
  }
  const std::filesystem::path path = *dir / kVaultFileName;
  auto status = file_status(path);
  if (!status) {
    return std::unexpected(std::move(status.error()));
  }
  if (*status == FileStatus::Missing) {
    std::vector<Group> seed = default_groups();
    if (auto saved = save_groups_encrypted(app, key, seed); !saved) {
      return std::unexpected(saved.error());
    }
    return PlaintextOrSeed(std::move(seed));
  }
  auto plaintext = open_vault_file(path, key);
  if (!plaintext) {
    return std::unexpected(plaintext.error());
  }
  return PlaintextOrSeed(std::move(*plaintext));
}

}  // namespace

Result<std::vector<Group>> load_groups_decrypted(const AppHandle& app, const SessionKey& key) {
  auto stored = open_or_seed(app, key);
  if (!stored) {
    return std::unexpected(stored.error());
  }
  if (auto* seed = std::get_if<std::vector<Group>>(&*stored)) {
    return std::move(*seed);
  }
  auto groups = groups_from_slice(std::get<std::string>(*stored));
  if (!groups) {
    return std::unexpected(json_app_error(groups.error()));
  }
  return std::move(*groups);
}

Result<std::string> load_groups_compact(const AppHandle& app, const SessionKey& key) {
  auto stored = open_or_seed(app, key);
  if (!stored) {
    return std::unexpected(stored.error());
  }
  if (const auto* seed = std::get_if<std::vector<Group>>(&*stored)) {
    return groups_to_vec(*seed);
  }
  std::string& plaintext = std::get<std::string>(*stored);
  // The vault's own writer made this text: it is already the answer, and building hundreds of
  // thousands of cells only to write them out again would cost several times the vault.
  if (is_canonical_groups_text(plaintext)) {
    return std::move(plaintext);
  }
  auto groups = groups_from_slice(plaintext);
  if (!groups) {
    return std::unexpected(json_app_error(groups.error()));
  }
  return groups_to_vec(*groups);
}

}  // namespace pavix
