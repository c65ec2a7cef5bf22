// PBKDF2-HMAC-SHA-256: published vectors, OpenSSL as an independent oracle at the vault's
// iteration count, and the HMAC key rule for long passwords.
#include "vault/kdf.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <string>

#include "vault_test_support.h"

namespace pavix {
namespace {

using testing::as_bytes;
using testing::to_hex;

// Derives kDerivedKeySize bytes with the chosen compression engine, which defaults to Fastest, and
// returns them as hex.
std::string pbkdf2_hex(std::string_view password, std::string_view salt, uint32_t iterations,
                       Sha256Engine engine = Sha256Engine::Fastest) {
  std::array<uint8_t, kDerivedKeySize> out{};
  pbkdf2_hmac_sha256(as_bytes(password), as_bytes(salt), iterations, out, engine);
  return to_hex(out);
}

// Both compression engines are checked wherever this machine has both.
constexpr Sha256Engine kEngines[] = {Sha256Engine::Fastest, Sha256Engine::OpenSslBlockFunction};

// Independent result from OpenSSL's PKCS5_PBKDF2_HMAC with SHA-256, at the same output size. The
// call must return 1. Sizes and the iteration count are narrowed to int for its interface.
std::string openssl_hex(std::string_view password, std::span<const uint8_t> salt,
                        uint32_t iterations) {
  std::array<uint8_t, kDerivedKeySize> out{};
  EXPECT_EQ(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                              static_cast<int>(salt.size()), static_cast<int>(iterations),
                              EVP_sha256(), static_cast<int>(out.size()), out.data()),
            1);
  return to_hex(out);
}

TEST(Pbkdf2, PublishedVectors) {
  struct Vector {
    std::string password;
    std::string salt;
    uint32_t iterations;
    const char* expected_prefix;  // the first bytes of the published output
  };
  // Only as many hex digits as each expected string holds are compared, so shorter published
  // outputs still work. Building with std::string(ptr, n) keeps the embedded NUL bytes that a
  // plain literal would cut off.
  const Vector vectors[] = {
      {"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
      {"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
      {"password", "salt", 4096,
       "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096,
       "89b69d0516f829893c696226650a8687"},
      // RFC 7914, section 11.
      {"passwd", "salt", 1, "55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5"},
      {"Password", "NaCl", 80000,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"},
  };
  // Every vector runs with every engine, and the engine is printed as an int on failure.
  for (Sha256Engine engine : kEngines) {
    for (const auto& v : vectors) {
      std::string prefix = v.expected_prefix;
      EXPECT_EQ(pbkdf2_hex(v.password, v.salt, v.iterations, engine).substr(0, prefix.size()),
                prefix)
          << v.password.size() << "-byte password, " << v.iterations << " iterations, engine "
          << static_cast<int>(engine);
    }
  }
}

TEST(Pbkdf2, DeriveKeyIsSixHundredThousandIterationsAsOpenSslComputesThem) {
  const std::array<uint8_t, 16> salt = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                                        0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  // Non-ASCII text enters as its UTF-8 bytes, untouched.
  const std::string password = "マスター pass ";
  // derive_key takes no iteration count, so it is compared against OpenSSL run at 600000
  // iterations.
  DerivedKey key = derive_key(password, salt);
  EXPECT_EQ(to_hex(key.bytes()), openssl_hex(password, salt, 600000));
}

TEST(Pbkdf2, EmptyPasswordAndEmptySaltDerive) {
  for (Sha256Engine engine : kEngines) {
    // An empty salt goes to OpenSSL as an empty span.
    EXPECT_EQ(pbkdf2_hex("", "", 3, engine), openssl_hex("", {}, 3));
  }
}

TEST(Pbkdf2, PasswordsAroundTheBlockSizeFollowTheHmacKeyRule) {
  // 64 bytes is used as it is; 65 and more are replaced by their SHA-256 digest.
  for (Sha256Engine engine : kEngines) {
    // Lengths 63 and 64 fit SHA-256's 64-byte block, while 65 and 200 exceed it. Setting the last
    // byte to 'x' means a key cut to 64 bytes would lose it and no longer match OpenSSL.
    for (std::size_t length : {63u, 64u, 65u, 200u}) {
      std::string password(length, 'p');
      password[length - 1] = 'x';
      EXPECT_EQ(pbkdf2_hex(password, "NaCl", 5, engine), openssl_hex(password, as_bytes("NaCl"), 5))
          << length;
    }
  }
  // A 100-byte password is replaced by its SHA-256 digest as the HMAC key, so passing that 32-byte
  // digest directly must derive the same output.
  std::string long_password(100, 'k');
  std::array<uint8_t, 32> digest{};
  SHA256(as_bytes(long_password).data(), long_password.size(), digest.data());
  // The digest may contain zero bytes, so the string is built from pointer and length.
  std::string digest_password(reinterpret_cast<const char*>(digest.data()), digest.size());
  EXPECT_EQ(pbkdf2_hex(long_password, "salt", 7), pbkdf2_hex(digest_password, "salt", 7));
}

TEST(DerivedKeyValue, MovingWipesTheSource) {
  DerivedKey source;
  source.bytes()[0] = 0xAA;
  source.bytes()[31] = 0x55;
  // After the move the target holds the written bytes, and the source must read back as all zeros.
  DerivedKey target = std::move(source);
  EXPECT_EQ(target.bytes()[0], 0xAA);
  EXPECT_EQ(target.bytes()[31], 0x55);
  EXPECT_EQ(to_hex(source.bytes()), std::string(64, '0'));  // NOLINT(bugprone-use-after-move)
}

}  // namespace
}  // namespace pavix
