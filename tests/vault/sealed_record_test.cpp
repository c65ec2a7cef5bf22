// Sealing records with a password, session keys, and the order in which opening refuses.
#include "vault/sealed_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "vault/aes_gcm.h"
#include "vault/base64.h"
#include "vault/kdf.h"
#include "vault_test_support.h"

namespace pavix {
namespace {

using testing::as_bytes;
using testing::to_hex;

// Base64 of size copies of one byte, used to give salt, nonce and ciphertext chosen decoded
// lengths.
std::string b64(std::size_t size, uint8_t fill = 0x41) {
  return base64_encode(std::vector<uint8_t>(size, fill));
}

// derive_key itself is checked against OpenSSL in kdf_test.
std::array<uint8_t, 32> key_of(std::string_view password, std::span<const uint8_t> salt) {
  DerivedKey key = derive_key(password, salt);
  std::array<uint8_t, 32> out{};
  std::copy(key.bytes().begin(), key.bytes().end(), out.begin());
  return out;
}

// Encoded sizes follow from the byte counts: a 16-byte salt gives 24 characters ending "==", and a
// 12-byte nonce gives 16 characters with no padding. The ciphertext is the plaintext plus a
// 16-byte tag, so its Base64 length is 4 * ceil((n + 16) / 3).
TEST(PasswordRecord, SealsWithFreshSaltAndNonceAndOpensWithThePasswordOnly) {
  const std::string plaintext = R"({"version":1,"groups":[{"id":"g","name":"メモ"}]})";
  auto sealed = encrypt_with_password(plaintext, "export pass");
  ASSERT_TRUE(sealed);
  EXPECT_EQ(sealed->version, 1);
  EXPECT_EQ(sealed->salt.size(), 24u);
  EXPECT_TRUE(sealed->salt.ends_with("=="));
  EXPECT_EQ(sealed->nonce.size(), 16u);
  EXPECT_EQ(sealed->nonce.find('='), std::string::npos);
  EXPECT_EQ(sealed->ciphertext.size(), 4 * ((plaintext.size() + 16 + 2) / 3));

  // Opened by hand: the key derived from the password and the record's own salt, then AES-GCM.
  auto salt = base64_decode(sealed->salt).value();
  auto nonce = base64_decode(sealed->nonce).value();
  auto key = key_of("export pass", salt);
  auto opened = aes_gcm_open(key, std::span<const uint8_t, 12>(nonce.data(), 12),
                             base64_decode(sealed->ciphertext).value());
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, plaintext);

  // The version is written but not compared.
  EncryptedPayload later = *sealed;
  later.version = 7;
  EXPECT_EQ(decrypt_with_password(later, "export pass").value(), plaintext);

  // A single trailing space makes the password differ, and the error's display text must be the
  // mismatch message.
  auto wrong = decrypt_with_password(*sealed, "export pass ");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().display_text(), "マスターパスワードが一致しません");

  // A second seal of the same text with the same password must draw a new salt and a new nonce.
  auto again = encrypt_with_password(plaintext, "export pass");
  ASSERT_TRUE(again);
  EXPECT_NE(again->salt, sealed->salt);
  EXPECT_NE(again->nonce, sealed->nonce);
}

// All three fields are decoded before any length is checked, and the salt is checked before the
// nonce. Thus 24/8 bytes reports the salt, and a 16-byte nonce next to a ciphertext that does not
// decode reports the decode failure. A salt must be 16 bytes and a nonce 12.
TEST(PasswordRecord, DecodingComesBeforeLengthsAndSaltBeforeNonce) {
  struct Case {
    const char* name;
    std::string salt;
    std::string nonce;
    std::string ciphertext;
    const char* expected;
  };
  const std::string good_salt = b64(16);
  const std::string good_nonce = b64(12);
  const std::string good_sealed = b64(40);
  const Case cases[] = {
      {"salt is not Base64", "not base64!", "%%%", "%%%",
       "暗号化/復号エラー: ソルトのデコード失敗: Invalid symbol 32, offset 3."},
      {"nonce has a trailing line feed", good_salt, good_nonce + "\n", good_sealed,
       "暗号化/復号エラー: ノンスのデコード失敗: Invalid symbol 10, offset 16."},
      {"ciphertext is unpadded", good_salt, good_nonce, "QQ",
       "暗号化/復号エラー: 暗号文のデコード失敗: Invalid padding"},
      {"24-byte salt and 8-byte nonce", b64(24), b64(8), good_sealed,
       "暗号化/復号エラー: 不正なソルト長です"},
      {"15-byte salt", b64(15), good_nonce, good_sealed, "暗号化/復号エラー: 不正なソルト長です"},
      {"16-byte nonce", good_salt, b64(16), good_sealed, "暗号化/復号エラー: 不正なノンス長です"},
      {"16-byte nonce and undecodable ciphertext", good_salt, b64(16), "QUJD-",
       "暗号化/復号エラー: 暗号文のデコード失敗: Invalid symbol 45, offset 4."},
  };
  for (const auto& c : cases) {
    EncryptedPayload payload{
        .version = 1, .salt = c.salt, .nonce = c.nonce, .ciphertext = c.ciphertext};
    auto opened = decrypt_with_password(payload, "pw");
    ASSERT_FALSE(opened) << c.name;
    EXPECT_EQ(opened.error().display_text(), c.expected) << c.name;
  }
}

// An empty ciphertext is shorter than the 16-byte tag, and it is reported as a password mismatch,
// not as a format error.
TEST(PasswordRecord, SealedBytesShorterThanATagAreAMismatch) {
  EncryptedPayload payload{.version = 1, .salt = b64(16), .nonce = b64(12), .ciphertext = ""};
  auto opened = decrypt_with_password(payload, "pw");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), AppError::password_mismatch());
}

// derive_session_key with the salt drawn by new_session_key reproduces every byte of that key, and
// its key part equals derive_key of the password and salt. Every salt length tried except 16 is
// refused.
TEST(SessionKeys, NewKeysDrawTheirSaltAndDerivedKeysKeepTheGivenOne) {
  SessionKey fresh = new_session_key("master");
  auto derived = derive_session_key("master", fresh.salt());
  ASSERT_TRUE(derived);
  EXPECT_EQ(to_hex(derived->bytes()), to_hex(fresh.bytes()));
  EXPECT_EQ(to_hex(fresh.key()), to_hex(key_of("master", fresh.salt())));

  SessionKey other = new_session_key("master");
  EXPECT_NE(to_hex(other.salt()), to_hex(fresh.salt()));

  for (std::size_t size : {0u, 15u, 17u, 24u}) {
    std::vector<uint8_t> salt(size, 7);
    auto refused = derive_session_key("master", salt);
    ASSERT_FALSE(refused) << size;
    EXPECT_EQ(refused.error().display_text(), "暗号化/復号エラー: 不正なソルト長です") << size;
  }
}

TEST(SessionKeys, SealingUsesTheSessionSaltAndAFreshNonce) {
  SessionKey key;
  for (std::size_t i = 0; i < SessionKey::kSize; ++i) {
    key.bytes()[i] = static_cast<uint8_t>(3 * i + 1);
  }
  // Each seal keeps the session's salt but draws its own nonce, so sealing the same "[]" twice
  // gives different ciphertexts. Its 2 + 16 bytes encode to 24 Base64 characters.
  auto first = seal_with_session_key(key, "[]");
  auto second = seal_with_session_key(key, "[]");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->salt, base64_encode(key.salt()));
  EXPECT_EQ(second->salt, first->salt);
  EXPECT_NE(second->nonce, first->nonce);
  EXPECT_NE(second->ciphertext, first->ciphertext);
  // Two bytes of ciphertext and sixteen of tag.
  EXPECT_EQ(first->ciphertext.size(), 24u);

  // The session's own salt is not read when opening: not even valid Base64 is needed.
  EncryptedPayload odd_salt = *first;
  odd_salt.salt = "not base64 at all";
  EXPECT_EQ(open_with_session_key(key, odd_salt).value(), "[]");
}

}  // namespace
}  // namespace pavix
