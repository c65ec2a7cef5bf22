// The compact and pretty JSON forms of the vault records, and their readers.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vault/json/json_error.h"
#include "vault/json/json_value.h"
#include "vault/json/json_writer.h"
#include "vault/records.h"

namespace pavix {

using json::write_json_string;

template <typename T>
using JsonResult = std::expected<T, json::Error>;

// Group lists: compact writers, a bytes reader (decrypted plaintext) and a
// value reader (the parsed `groups` argument).
std::string groups_to_vec(const std::vector<Group>& groups);
void write_groups_compact(std::string& out, const std::vector<Group>& groups);
// The exact length of the compact JSON of groups, so that a buffer can be sized once.
size_t groups_compact_size(const std::vector<Group>& groups);
JsonResult<std::vector<Group>> groups_from_slice(std::string_view bytes);
JsonResult<std::vector<Group>> groups_from_value(const json::Value& value);
// A call message of the form {"cmd": "...", "args": {"groups": [...]}} (keys in any order), read
// in one pass into cmd and groups. False for any other form, or wherever the value tree's
// reading could differ (a repeated key, a skipped field): the caller then takes the general path,
// which gives the answer. groups may be partly filled on false.
bool read_groups_call(std::string_view message, std::string& cmd, std::vector<Group>& groups);
// The same form, its groups as write_groups_compact writes them (the page's own messages are),
// or so once the whitespace between tokens is dropped: groups_text is then that span of the
// message, or compacted holds the text without the whitespace; saving seals it as it stands.
// False wherever read_groups_call could read otherwise, and for any other groups text.
bool read_canonical_groups_call(std::string_view message, std::string& cmd,
                                std::optional<std::string>& compacted,
                                std::string_view& groups_text);

std::string payload_to_pretty_json(const EncryptedPayload& payload);
// The same text for the record whose fields are the Base64 of these bytes, written straight
// into one buffer of the exact size.
std::string sealed_payload_to_pretty_json(uint8_t version, std::span<const uint8_t> salt,
                                          std::span<const uint8_t> nonce,
                                          std::span<const uint8_t> sealed);
// That text up to the ciphertext's Base64, and after it: for a record written in pieces.
std::string sealed_record_head(uint8_t version, std::span<const uint8_t> salt,
                               std::span<const uint8_t> nonce);
inline constexpr std::string_view kSealedRecordTail = "\"\n}";
JsonResult<EncryptedPayload> parse_payload(std::string_view text);
// The same record and errors, read where it lies: the ciphertext is a view into the text
// unless it has escapes, then it is its own unescaped copy.
struct PayloadView {
  uint8_t version = 1;
  std::string salt;
  std::string nonce;
  std::string_view ciphertext_in_text;
  std::optional<std::string> ciphertext_unescaped;

  std::string_view ciphertext() const {
    return ciphertext_unescaped ? std::string_view(*ciphertext_unescaped) : ciphertext_in_text;
  }
};
JsonResult<PayloadView> parse_payload_view(std::string_view text);
// The salt text of an EncryptedPayload, for an unlock that needs nothing else: succeeds and
// fails exactly where parse_payload does, with the same error.
JsonResult<std::string> parse_payload_salt(std::string_view text);

std::string settings_to_pretty_json(const AppSettings& settings);
std::string settings_to_compact_json(const AppSettings& settings);
JsonResult<AppSettings> parse_settings(std::string_view text);
JsonResult<AppSettings> settings_from_value(const json::Value& value);

std::string auth_to_pretty_json(const PasswordAuthData& auth);
JsonResult<PasswordAuthData> parse_auth(std::string_view text);

std::string export_package_to_compact_json(const ExportPackage& package);
// Two-space indented at every level; the program seals the compact form, this one is for people.
std::string export_package_to_pretty_json(const ExportPackage& package);
JsonResult<ExportPackage> export_package_from_slice(std::string_view bytes);

}  // namespace pavix
