// The encrypted record: Base64 fields around AES-256-GCM, keys from PBKDF2.
#include "vault/sealed_record.h"

#include <algorithm>
#include <array>
#include <vector>

#include "commands/error_texts.h"
#include "vault/aes_gcm.h"
#include "vault/base64.h"
#include "vault/kdf.h"
#include "vault/random.h"
#include "vault/record_json.h"

namespace pavix {

namespace {

// The record's salt length is tied to SessionKey's, so derive_session_key, decrypt_with_password
// and the salt a session carries all accept the same size; changing SessionKey::kSaltSize changes
// what this file accepts.
constexpr std::size_t kSaltSize = SessionKey::kSaltSize;

// A byte view over the string's own characters, with no copy; it stays valid only while the viewed
// text lives, so it is used only inside the call that seals it.
std::span<const uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The decoder's own error text is joined to the field's failure text, so the message says which
// field was bad and why; a successful decode is moved out, not copied.
Result<std::vector<uint8_t>> decode_field(std::string_view text, const char* failure_text) {
  auto decoded = base64_decode(text);
  if (!decoded) {
    return std::unexpected(AppError::crypto(failure_text + decoded.error().text()));
  }
  return std::move(*decoded);
}

// Every record made here carries version 1, and the ciphertext field is the sealer's whole output,
// encoded as one Base64 string.
EncryptedPayload make_payload(std::span<const uint8_t> salt, std::span<const uint8_t> nonce,
                              std::span<const uint8_t> sealed) {
  EncryptedPayload payload;
  payload.version = 1;
  payload.salt = base64_encode(salt);
  payload.nonce = base64_encode(nonce);
  payload.ciphertext = base64_encode(sealed);
  return payload;
}

}  // namespace

// The salt is drawn into the SessionKey itself and the key is derived straight into its storage,
// so no second holder of the key is made here.
SessionKey new_session_key(std::string_view password) {
  SessionKey session;
  fill_random(session.salt());
  derive_key_into(password, session.salt(), session.key());
  return session;
}

// The length is checked before any derivation, so a wrong salt costs no key-derivation work: a
// 12-byte salt is refused at once.
Result<SessionKey> derive_session_key(std::string_view password, std::span<const uint8_t> salt) {
  if (salt.size() != kSaltSize) {
    return std::unexpected(AppError::crypto(texts::kBadSaltLength));
  }
  SessionKey session;
  std::copy(salt.begin(), salt.end(), session.salt().begin());
  derive_key_into(password, session.salt(), session.key());
  return session;
}

// Salt and nonce are both new on every call, so sealing the same plaintext twice with one password
// gives two different records.
Result<EncryptedPayload> encrypt_with_password(std::string_view plaintext,
                                               std::string_view password) {
  const auto salt = random_array<kSaltSize>();
  const auto nonce = random_array<kNonceSize>();
  DerivedKey key = derive_key(password, salt);
  auto sealed = aes_gcm_seal(key.bytes(), nonce, as_bytes(plaintext));
  if (!sealed) {
    return std::unexpected(sealed.error());
  }
  return make_payload(salt, nonce, *sealed);
}

Result<std::string> decrypt_with_password(const EncryptedPayload& payload,
                                          std::string_view password) {
  // Because of the decoding order, a record whose ciphertext is bad Base64 and whose salt is also
  // too short reports the ciphertext decode error, not the salt length.
  auto salt = decode_field(payload.salt, texts::kSaltDecodeFailed);
  if (!salt) {
    return std::unexpected(salt.error());
  }
  auto nonce = decode_field(payload.nonce, texts::kNonceDecodeFailed);
  if (!nonce) {
    return std::unexpected(nonce.error());
  }
  auto sealed = decode_field(payload.ciphertext, texts::kCiphertextDecodeFailed);
  if (!sealed) {
    return std::unexpected(sealed.error());
  }
  if (salt->size() != kSaltSize) {
    return std::unexpected(AppError::crypto(texts::kBadSaltLength));
  }
  if (nonce->size() != kNonceSize) {
    return std::unexpected(AppError::crypto(texts::kBadNonceLength));
  }
  // The key is derived only once both lengths have passed; the fixed-extent nonce span is sound
  // because the size was checked just above.
  DerivedKey key = derive_key(password, *salt);
  return aes_gcm_open(key.bytes(), std::span<const uint8_t, kNonceSize>(nonce->data(), kNonceSize),
                      *sealed);
}

// Only the nonce is new: records sealed under one session share the session's salt and differ only
// in nonce.
Result<EncryptedPayload> seal_with_session_key(const SessionKey& key, std::string_view plaintext) {
  const auto nonce = random_array<kNonceSize>();
  auto sealed = aes_gcm_seal(key.key(), nonce, as_bytes(plaintext));
  if (!sealed) {
    return std::unexpected(sealed.error());
  }
  return make_payload(key.salt(), nonce, *sealed);
}

// The copy takes just the nonce and ciphertext and leaves the second field empty; the rvalue
// overload then uses the copy's ciphertext as its working buffer, and the caller's payload is left
// as it was.
Result<std::string> open_with_session_key(const SessionKey& key, const EncryptedPayload& payload) {
  EncryptedPayload copy{payload.version, {}, payload.nonce, payload.ciphertext};
  return open_with_session_key(key, std::move(copy));
}

namespace {

// Decoded ciphertext to plaintext in its own buffer, after the nonce's length is checked (the
// order of the checks is the record's: every field decoded before any length).
Result<std::string> open_decoded(const SessionKey& key, const std::vector<uint8_t>& nonce,
                                 std::string buffer) {
  if (nonce.size() != kNonceSize) {
    return std::unexpected(AppError::crypto(texts::kBadNonceLength));
  }
  // The buffer turns into the plaintext where it lies; on failure it is dropped and only the error
  // goes back.
  if (auto opened = aes_gcm_open_in_place(
          key.key(), std::span<const uint8_t, kNonceSize>(nonce.data(), kNonceSize), buffer);
      !opened) {
    return std::unexpected(opened.error());
  }
  return buffer;
}

}  // namespace

Result<std::string> open_with_session_key(const SessionKey& key, EncryptedPayload&& payload) {
  // The nonce is decoded first, so a bad nonce is reported before any work on the large
  // ciphertext.
  auto nonce = decode_field(payload.nonce, texts::kNonceDecodeFailed);
  if (!nonce) {
    return std::unexpected(nonce.error());
  }
  // The ciphertext is decoded and then decrypted in its own buffer: a large vault costs one
  // buffer of its size, not three.
  std::string buffer = std::move(payload.ciphertext);
  // The ciphertext's decode error carries the same prefix decode_field would give it, so every
  // overload reports a bad ciphertext alike.
  if (auto decoded = base64_decode_in_place(buffer); !decoded) {
    return std::unexpected(AppError::crypto(texts::kCiphertextDecodeFailed + decoded.error().text()));
  }
  return open_decoded(key, *nonce, std::move(buffer));
}

Result<std::string> open_with_session_key(const SessionKey& key, const PayloadView& payload) {
  auto nonce = decode_field(payload.nonce, texts::kNonceDecodeFailed);
  if (!nonce) {
    return std::unexpected(nonce.error());
  }
  // The field is decoded into a new string, and open_decoded turns that same string into the
  // plaintext.
  auto decoded = base64_decode_to_string(payload.ciphertext());
  if (!decoded) {
    return std::unexpected(AppError::crypto(texts::kCiphertextDecodeFailed + decoded.error().text()));
  }
  return open_decoded(key, *nonce, std::move(*decoded));
}

Result<std::string> open_with_session_key(const SessionKey& key, const PayloadView& payload,
                                          std::string&& text) {
  // When the view flags ciphertext_unescaped, its decoded field is read through the view instead
  // of in place, and text is not taken.
  if (payload.ciphertext_unescaped) {
    return open_with_session_key(key, payload);
  }
  auto nonce = decode_field(payload.nonce, texts::kNonceDecodeFailed);
  if (!nonce) {
    return std::unexpected(nonce.error());
  }
  // The offset is taken before text is moved: a move may put a short string's bytes elsewhere, but
  // an index stays good. With the field starting 120 bytes into the text, offset is 120.
  const std::size_t offset = static_cast<std::size_t>(payload.ciphertext_in_text.data() - text.data());
  const std::size_t length = payload.ciphertext_in_text.size();
  std::string buffer = std::move(text);
  if (auto decoded = base64_decode_to_front(buffer, offset, length); !decoded) {
    return std::unexpected(AppError::crypto(texts::kCiphertextDecodeFailed + decoded.error().text()));
  }
  return open_decoded(key, *nonce, std::move(buffer));
}

// The sealed bytes come already decoded; only the nonce text is decoded here.
Result<std::string> open_sealed_bytes(const SessionKey& key, std::string_view nonce_text,
                                      std::string sealed) {
  auto nonce = decode_field(nonce_text, texts::kNonceDecodeFailed);
  if (!nonce) {
    return std::unexpected(nonce.error());
  }
  return open_decoded(key, *nonce, std::move(sealed));
}

}  // namespace pavix
