// The key material of the unlocked vault: the 32-byte AES key, then the 16-byte salt it was
// derived with. One owner at a time; every value wipes its bytes when it ends or moves.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "vault/secure_wipe.h"

namespace pavix {

class SessionKey {
 public:
  static constexpr std::size_t kKeySize = 32;
  static constexpr std::size_t kSaltSize = 16;
  static constexpr std::size_t kSize = kKeySize + kSaltSize;

  SessionKey() = default;
  SessionKey(const SessionKey&) = delete;
  SessionKey& operator=(const SessionKey&) = delete;
  SessionKey(SessionKey&& other) noexcept : bytes_(other.bytes_) {
    secure_wipe(std::span(other.bytes_));
  }
  SessionKey& operator=(SessionKey&& other) noexcept {
    if (this != &other) {
      bytes_ = other.bytes_;
      secure_wipe(std::span(other.bytes_));
    }
    return *this;
  }
  ~SessionKey() {
    secure_wipe(std::span(bytes_));
  }

  std::span<uint8_t, kSize> bytes() {
    return bytes_;
  }
  std::span<const uint8_t, kSize> bytes() const {
    return bytes_;
  }
  std::span<uint8_t, kKeySize> key() {
    return std::span(bytes_).first<kKeySize>();
  }
  std::span<const uint8_t, kKeySize> key() const {
    return std::span(bytes_).first<kKeySize>();
  }
  std::span<uint8_t, kSaltSize> salt() {
    return std::span(bytes_).last<kSaltSize>();
  }
  std::span<const uint8_t, kSaltSize> salt() const {
    return std::span(bytes_).last<kSaltSize>();
  }

 private:
  std::array<uint8_t, kSize> bytes_{};
};

// Overwrites a key held outside AppState (a new key that is being discarded).
inline void zeroize_session_key(SessionKey& key) {
  secure_wipe(key.bytes());
}

}  // namespace pavix
