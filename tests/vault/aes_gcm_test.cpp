// AES-256-GCM against the AES-256 test cases of McGrew and Viega's GCM paper (used by NIST), and
// the ways opening fails.
#include "vault/aes_gcm.h"

#include <gtest/gtest.h>

#include <array>

#include "vault_test_support.h"

namespace pavix {
namespace {

using testing::from_hex;
using testing::to_hex;

// Every field is hex; the expected sealed output is ciphertext followed by tag, as aes_gcm_seal
// returns it.
struct Vector {
  const char* name;
  const char* key;
  const char* nonce;
  const char* plaintext;
  const char* ciphertext;
  const char* tag;
};

// The first case has an empty plaintext, so its sealed output is the tag alone.
const Vector kVectors[] = {
    {"test case 13", "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"test case 14", "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "00000000000000000000000000000000",
     "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"test case 15", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
     "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
     "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
     "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
};

// The array starts zeroed, and the decoded bytes are copied over its front.
std::array<uint8_t, kAesKeySize> key_of(const char* hex) {
  std::array<uint8_t, kAesKeySize> key{};
  auto bytes = from_hex(hex);
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

std::array<uint8_t, kNonceSize> nonce_of(const char* hex) {
  std::array<uint8_t, kNonceSize> nonce{};
  auto bytes = from_hex(hex);
  std::copy(bytes.begin(), bytes.end(), nonce.begin());
  return nonce;
}

// Each case is checked four ways: seal and open into new buffers, then seal and open inside one
// string that grows by the tag and shrinks back.
TEST(AesGcm, SealsAndOpensTheGcmPaperTestCases) {
  for (const auto& v : kVectors) {
    auto sealed = aes_gcm_seal(key_of(v.key), nonce_of(v.nonce), from_hex(v.plaintext));
    ASSERT_TRUE(sealed) << v.name;
    EXPECT_EQ(to_hex(*sealed), std::string(v.ciphertext) + v.tag) << v.name;

    auto opened = aes_gcm_open(key_of(v.key), nonce_of(v.nonce), *sealed);
    ASSERT_TRUE(opened) << v.name;
    EXPECT_EQ(to_hex(*opened), v.plaintext) << v.name;

    // The same bytes when one buffer goes from plaintext to sealed and back.
    const auto plain = from_hex(v.plaintext);
    std::string buffer(plain.begin(), plain.end());
    ASSERT_TRUE(aes_gcm_seal_in_place(key_of(v.key), nonce_of(v.nonce), buffer)) << v.name;
    EXPECT_EQ(to_hex(testing::as_bytes(buffer)), std::string(v.ciphertext) + v.tag) << v.name;
    ASSERT_TRUE(aes_gcm_open_in_place(key_of(v.key), nonce_of(v.nonce), buffer)) << v.name;
    EXPECT_EQ(to_hex(testing::as_bytes(buffer)), v.plaintext) << v.name;
  }
}

TEST(AesGcm, EveryOpeningFailureIsPasswordMismatch) {
  // The third case is used because its ciphertext is long enough for a flipped first byte to lie
  // in the ciphertext rather than in the tag.
  const Vector& v = kVectors[2];
  const auto key = key_of(v.key);
  const auto nonce = nonce_of(v.nonce);
  const std::vector<uint8_t> good = from_hex((std::string(v.ciphertext) + v.tag).c_str());

  // Flips the lowest bit of one byte in a copy, leaving good itself unchanged.
  auto flipped = [&](std::size_t index) {
    auto bytes = good;
    bytes[index] ^= 0x01;
    return bytes;
  };
  // The key differs only in the top bit of its first byte, and the nonce only in the lowest bit of
  // its last byte.
  auto other_key = key;
  other_key[0] ^= 0x80;
  auto other_nonce = nonce;
  other_nonce[11] ^= 0x01;

  struct Case {
    const char* name;
    std::array<uint8_t, kAesKeySize> key;
    std::array<uint8_t, kNonceSize> nonce;
    std::vector<uint8_t> sealed;
  };
  // Fifteen bytes cannot even hold a tag, and the empty input is shorter still; every case must
  // give the same error, so the caller cannot tell tampering from a wrong key.
  const Case cases[] = {
      {"altered ciphertext byte", key, nonce, flipped(0)},
      {"altered tag byte", key, nonce, flipped(good.size() - 1)},
      {"another key", other_key, nonce, good},
      {"another nonce", key, other_nonce, good},
      {"truncated by one byte", key, nonce, {good.begin(), good.end() - 1}},
      {"shorter than a tag", key, nonce, {good.begin(), good.begin() + 15}},
      {"empty", key, nonce, {}},
  };
  for (const auto& c : cases) {
    auto opened = aes_gcm_open(c.key, c.nonce, c.sealed);
    ASSERT_FALSE(opened) << c.name;
    EXPECT_EQ(opened.error(), AppError::password_mismatch()) << c.name;

    // In place, the failed bytes do not stay behind in the caller's buffer either.
    std::string buffer(c.sealed.begin(), c.sealed.end());
    auto in_place = aes_gcm_open_in_place(c.key, c.nonce, buffer);
    ASSERT_FALSE(in_place) << c.name;
    EXPECT_EQ(in_place.error(), AppError::password_mismatch()) << c.name;
    // A failed in-place open empties the buffer rather than leaving unauthenticated bytes in it.
    EXPECT_TRUE(buffer.empty()) << c.name;
  }
}

}  // namespace
}  // namespace pavix
