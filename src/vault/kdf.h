// PBKDF2-HMAC-SHA-256, the one key derivation of the vault.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace pavix {

inline constexpr uint32_t kKdfIterations = 600000;
inline constexpr std::size_t kDerivedKeySize = 32;

// A derived key that overwrites itself when it ends; moving it wipes the source.
class DerivedKey {
 public:
  DerivedKey() = default;
  DerivedKey(const DerivedKey&) = delete;
  DerivedKey& operator=(const DerivedKey&) = delete;
  DerivedKey(DerivedKey&& other) noexcept;
  DerivedKey& operator=(DerivedKey&& other) noexcept;
  ~DerivedKey();

  std::span<uint8_t, kDerivedKeySize> bytes() {
    return bytes_;
  }
  std::span<const uint8_t, kDerivedKeySize> bytes() const {
    return bytes_;
  }

 private:
  std::array<uint8_t, kDerivedKeySize> bytes_{};
};

// Which SHA-256 compression the iterations run on: the fastest this processor has, or always
// OpenSSL's block function (so that both can be checked on one machine).
enum class Sha256Engine { Fastest, OpenSslBlockFunction };

// One 32-byte block of PBKDF2-HMAC-SHA-256 with any iteration count >= 1, written into out.
void pbkdf2_hmac_sha256(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                        uint32_t iterations, std::span<uint8_t, kDerivedKeySize> out,
                        Sha256Engine engine = Sha256Engine::Fastest);

// The vault's derivation: the password's exact bytes, the salt as given, 600,000 iterations.
void derive_key_into(std::string_view password, std::span<const uint8_t> salt,
                     std::span<uint8_t, kDerivedKeySize> out);
DerivedKey derive_key(std::string_view password, std::span<const uint8_t> salt);

}  // namespace pavix
