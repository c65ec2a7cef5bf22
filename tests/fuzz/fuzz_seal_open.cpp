// Sealing and opening under a session key: open(seal(x)) == x, also through the record's
// text; a changed byte anywhere in the sealed bytes, or another key, fails to open; and
// the input itself, taken as sealed bytes, never opens.
#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "commands/session_key.h"
#include "fuzz_check.h"
#include "vault/aes_gcm.h"
#include "vault/base64.h"
#include "vault/record_json.h"
#include "vault/sealed_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pavix;
  using fuzz::check;
  // The first bytes choose the key and which sealed byte to change; the rest is the plaintext.
  SessionKey key;
  const size_t key_bytes = std::min(size, SessionKey::kSize);
  std::copy_n(data, key_bytes, key.bytes().begin());
  const std::string_view plaintext = fuzz::as_text(data + key_bytes, size - key_bytes);

  auto sealed = seal_with_session_key(key, plaintext);
  check(sealed.has_value(), "seal failed");
  auto opened = open_with_session_key(key, *sealed);
  check(opened.has_value() && *opened == plaintext, "open(seal(x)) != x");

  auto reread = parse_payload(payload_to_pretty_json(*sealed));
  check(reread.has_value() && *reread == *sealed, "sealed record does not survive its text");
  auto reopened = open_with_session_key(key, *reread);
  check(reopened.has_value() && *reopened == plaintext, "open of the re-read record");

  auto bytes = base64_decode(sealed->ciphertext);
  check(bytes.has_value() && bytes->size() == plaintext.size() + kTagSize, "sealed length");
  const size_t at = size == 0 ? 0 : data[0] % bytes->size();
  (*bytes)[at] ^= static_cast<uint8_t>(1u << (size == 0 ? 0 : data[size - 1] % 8));
  EncryptedPayload tampered = *sealed;
  tampered.ciphertext = base64_encode(*bytes);
  auto refused = open_with_session_key(key, tampered);
  check(!refused && refused.error().kind() == ErrorKind::PasswordMismatch,
        "a changed sealed byte opened");

  SessionKey other;
  std::copy_n(key.bytes().begin(), SessionKey::kSize, other.bytes().begin());
  other.key()[at % SessionKey::kKeySize] ^= 0x80;
  check(!open_with_session_key(other, *sealed), "another key opened the record");

  const std::array<uint8_t, kNonceSize> nonce{};
  check(!aes_gcm_open(key.key(), nonce, std::span(data, size)), "unsealed input opened");
  return 0;
}
