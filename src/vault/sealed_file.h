// A sealed record written as it is sealed: the plaintext goes through the cipher and the Base64
// encoder a piece at a time straight to the file, so a large vault needs no buffer of the
// record's size (nor of the ciphertext's).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "commands/app_error.h"
#include "commands/session_key.h"
#include "vault/aes_gcm.h"
#include "vault/file_io.h"
#include "vault/vault_stamp.h"

namespace pavix {

// Hands write the record text of plaintext sealed under the session key with this nonce
// (sealed_payload_to_pretty_json of its AES-GCM sealing), in pieces. Crypto "aead::Error" for a
// plaintext over 2^36 bytes, before anything is written.
Result<void> write_sealed_record(const FileWriter& write, const SessionKey& key,
                                 std::span<const uint8_t, kNonceSize> nonce,
                                 std::string_view plaintext);

// The record of plaintext under the session key, with a fresh nonce, replaces target as
// write_file_atomic replaces it. Answers the stamp of the record written.
Result<VaultStamp> write_sealed_file(const std::filesystem::path& target, const SessionKey& key,
                                     std::string_view plaintext);

}  // namespace pavix
