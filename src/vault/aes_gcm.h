// AES-256-GCM with a 96-bit nonce, no associated data and the 16-byte tag appended.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "commands/app_error.h"

namespace pavix {

inline constexpr std::size_t kAesKeySize = 32;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;
inline constexpr uint64_t kMaxPlaintextSize = uint64_t{1} << 36;
inline constexpr uint64_t kMaxSealedSize = kMaxPlaintextSize + 32;

// Ciphertext followed by the tag. Crypto "aead::Error" for a plaintext over 2^36 bytes.
Result<std::vector<uint8_t>> aes_gcm_seal(std::span<const uint8_t, kAesKeySize> key,
                                          std::span<const uint8_t, kNonceSize> nonce,
                                          std::span<const uint8_t> plaintext);

// The same, in the buffer that holds the plaintext: the tag is appended to the ciphertext.
Result<void> aes_gcm_seal_in_place(std::span<const uint8_t, kAesKeySize> key,
                                   std::span<const uint8_t, kNonceSize> nonce,
                                   std::string& buffer);

// Sealing piece by piece, for a plaintext too large to copy: the pieces' ciphertexts in order,
// then the tag, make exactly what aes_gcm_seal makes of the whole.
class AesGcmSealer {
 public:
  AesGcmSealer(std::span<const uint8_t, kAesKeySize> key, std::span<const uint8_t, kNonceSize> nonce);
  AesGcmSealer(const AesGcmSealer&) = delete;
  AesGcmSealer& operator=(const AesGcmSealer&) = delete;
  ~AesGcmSealer();

  // Writes in.size() bytes of ciphertext to out (which may be in).
  void update(std::span<const uint8_t> in, uint8_t* out);
  // Ends the message; the sealer takes no more pieces.
  std::array<uint8_t, kTagSize> finish();

 private:
  void* ctx_;
};

// The plaintext (bytes in a string, as the JSON readers take them), or PasswordMismatch for
// every failure (bad length, wrong key, altered bytes); nothing leaves unless the tag matched.
Result<std::string> aes_gcm_open(std::span<const uint8_t, kAesKeySize> key,
                                 std::span<const uint8_t, kNonceSize> nonce,
                                 std::span<const uint8_t> sealed);

// The same, in the buffer that holds the sealed bytes, which then holds the plaintext. On a
// failure the buffer is wiped and emptied.
Result<void> aes_gcm_open_in_place(std::span<const uint8_t, kAesKeySize> key,
                                   std::span<const uint8_t, kNonceSize> nonce,
                                   std::string& buffer);

}  // namespace pavix
