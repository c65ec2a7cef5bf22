// Sealing and opening the EncryptedPayload record, with a password or with the session key,
// and making session keys.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "commands/app_error.h"
#include "commands/session_key.h"
#include "vault/record_json.h"
#include "vault/records.h"

namespace pavix {

// A fresh 16-byte salt and the key derived from the password with it. Never fails.
SessionKey new_session_key(std::string_view password);

// The key derived from the password and a copy of the salt, which must be 16 bytes
// (Crypto "不正なソルト長です" otherwise).
Result<SessionKey> derive_session_key(std::string_view password, std::span<const uint8_t> salt);

// Fresh salt and nonce, key derived from the password; the derived key is wiped afterwards.
Result<EncryptedPayload> encrypt_with_password(std::string_view plaintext,
                                               std::string_view password);

// Opens a record with the key derived from the password and the record's own salt. All fields
// are decoded before any length is checked (salt length before nonce length).
Result<std::string> decrypt_with_password(const EncryptedPayload& payload,
                                          std::string_view password);

// Seals under the session key with a fresh nonce; the record's salt is the session's salt.
Result<EncryptedPayload> seal_with_session_key(const SessionKey& key, std::string_view plaintext);

// Opens a record under the session key; its salt and version are not looked at.
Result<std::string> open_with_session_key(const SessionKey& key, const EncryptedPayload& payload);
// The same, decoding and decrypting in the record's ciphertext buffer, which it takes.
Result<std::string> open_with_session_key(const SessionKey& key, EncryptedPayload&& payload);
// The same for a record read where it lies: the ciphertext is decoded into the one buffer that
// becomes the plaintext.
Result<std::string> open_with_session_key(const SessionKey& key, const PayloadView& payload);
// A record's decoded ciphertext (sealed bytes and tag) opened under the session key with the
// record's nonce text, in the buffer it is handed.
Result<std::string> open_sealed_bytes(const SessionKey& key, std::string_view nonce_text,
                                      std::string sealed);
// The same for a record read from text, decoding and decrypting in the text's own buffer, which
// it takes: reading a large vault costs one buffer of the file's size and no other.
Result<std::string> open_with_session_key(const SessionKey& key, const PayloadView& payload,
                                          std::string&& text);

}  // namespace pavix
