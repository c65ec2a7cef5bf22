// Reading the stamp: the vault's own form through the streaming matcher, anything else through
// the general record reader.
#include "vault/vault_stamp.h"

#include "vault/base64.h"
#include "vault/canonical_record.h"
#include "vault/file_io.h"
#include "vault/json/json_reader.h"
#include "vault/record_json.h"
#include "vault/regular_file.h"

namespace pavix {

// Both values are the Base64 of the raw bytes, the same encoding make_payload gives a record's
// salt and nonce fields.
VaultStamp stamp_of_sealing(std::span<const uint8_t> salt, std::span<const uint8_t> nonce) {
  return VaultStamp{base64_encode(salt), base64_encode(nonce)};
}

// The streaming matcher is tried first; when it gives no stamp, the whole file is read and parsed,
// and its read or parse error is what comes back.
Result<VaultStamp> read_vault_stamp(const std::filesystem::path& path) {
  if (auto stamp = read_canonical_record_stamp(path)) {
    return std::move(*stamp);
  }
  auto text = read_text_file(path);
  if (!text) {
    return std::unexpected(std::move(text.error()));
  }
  auto payload = parse_payload_view(*text);
  if (!payload) {
    return std::unexpected(json_app_error(payload.error()));
  }
  return VaultStamp{std::move(payload->salt), std::move(payload->nonce)};
}

// Unlike read_vault_stamp, a file that is not UTF-8 or holds no record answers nullopt, not an
// error; read_regular_file refuses a FIFO or device, so this look cannot hang.
Result<std::optional<VaultStamp>> read_vault_head_stamp(const std::filesystem::path& path) {
  if (auto stamp = read_canonical_head_stamp(path)) {
    return std::move(stamp);
  }
  auto bytes = read_regular_file(path);
  if (!bytes) {
    return std::unexpected(std::move(bytes.error()));
  }
  // UTF-8 is checked before parsing, so bytes that are not text answer nullopt without reaching
  // the JSON reader.
  if (!json::is_valid_utf8(*bytes)) {
    return std::nullopt;
  }
  auto payload = parse_payload_view(*bytes);
  if (!payload) {
    return std::nullopt;
  }
  return VaultStamp{std::move(payload->salt), std::move(payload->nonce)};
}

}  // namespace pavix
