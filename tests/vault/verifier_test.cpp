// The master-password verifier: what verifies, what is false and what is an error.
#include "vault/verifier.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "vault/base64.h"
#include "vault/data_dir.h"
#include "vault/kdf.h"
#include "vault/record_json.h"
#include "vault_test_support.h"

namespace pavix {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

class VerifierTest : public ::testing::Test {
 protected:
  // stored parses the auth file, records a failure and returns default data so comparisons can go
  // on; store plants hand-made fields as pretty JSON.
  PasswordAuthData stored() {
    auto auth = parse_auth(read_bytes(scratch_.path() / kAuthFileName));
    EXPECT_TRUE(auth);
    return auth.value_or(PasswordAuthData{});
  }
  void store(const PasswordAuthData& auth) {
    write_bytes(scratch_.path() / kAuthFileName, auth_to_pretty_json(auth));
  }

  TempDir scratch_;
  FakeApp app_{scratch_.path()};
};

TEST_F(VerifierTest, WithoutAuthFileEveryPasswordIsFalse) {
  // With no auth file, verification answers false rather than an error, the empty password
  // included.
  for (const char* password : {"", "anything"}) {
    EXPECT_EQ(verify_password(app_, password).value(), false) << password;
  }
}

TEST_F(VerifierTest, AWrittenVerifierHoldsThePasswordsDerivedKey) {
  ASSERT_TRUE(write_auth_file(app_, "correct horse"));
  const PasswordAuthData first = stored();
  EXPECT_EQ(read_bytes(scratch_.path() / kAuthFileName), auth_to_pretty_json(first));
  // 24 Base64 characters ending "==" encode 16 bytes of salt; 44 ending "=" encode a 32-byte hash.
  EXPECT_EQ(first.salt.size(), 24u);
  EXPECT_TRUE(first.salt.ends_with("=="));
  EXPECT_EQ(first.hash.size(), 44u);
  EXPECT_TRUE(first.hash.ends_with("="));

  // The hash is the password's derived key under the stored salt (derive_key is checked
  // against OpenSSL in kdf_test).
  auto salt = base64_decode(first.salt).value();
  // The stored hash is exactly derive_key's output for the password and the decoded stored salt.
  DerivedKey expected = derive_key("correct horse", salt);
  EXPECT_EQ(base64_decode(first.hash).value(),
            std::vector<uint8_t>(expected.bytes().begin(), expected.bytes().end()));

  EXPECT_EQ(verify_password(app_, "correct horse").value(), true);
  // A trailing space gives false, so the password is compared untrimmed.
  EXPECT_EQ(verify_password(app_, "correct horse ").value(), false);

  ASSERT_TRUE(write_auth_file(app_, "correct horse"));
  const PasswordAuthData second = stored();
  // Rewriting with the same password draws a new salt, so the hash changes too, yet the password
  // still verifies.
  EXPECT_NE(second.salt, first.salt);
  EXPECT_NE(second.hash, first.hash);
  EXPECT_EQ(verify_password(app_, "correct horse").value(), true);
}

TEST_F(VerifierTest, StoredFieldsDecideBetweenTrueAndFalse) {
  auto key_for = [](std::string_view password, const std::vector<uint8_t>& salt) {
    DerivedKey key = derive_key(password, salt);
    return std::vector<uint8_t>(key.bytes().begin(), key.bytes().end());
  };
  const std::vector<uint8_t> salt8 = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<uint8_t> hash8 = key_for("pw", salt8);
  // resized pads the real key with zero bytes or cuts it, so only the length is wrong, e.g. 31 is
  // the key minus its last byte.
  auto resized = [&](std::size_t size) {
    auto bytes = hash8;
    bytes.resize(size, 0);
    return base64_encode(bytes);
  };

  struct Case {
    const char* name;
    PasswordAuthData auth;
    bool expected;
  };
  // Any salt length verifies, the empty salt included, but the hash must be exactly 32 bytes; a
  // field that fails to decode answers false, not an error.
  const Case cases[] = {
      {"an 8-byte salt", {base64_encode(salt8), base64_encode(hash8)}, true},
      {"the empty salt", {"", base64_encode(key_for("pw", {}))}, true},
      {"a 31-byte hash", {base64_encode(salt8), resized(31)}, false},
      {"a 33-byte hash", {base64_encode(salt8), resized(33)}, false},
      {"a hash that is not Base64", {base64_encode(salt8), "not*base64"}, false},
      {"a salt that is not Base64", {"AQIDBAUGBwg", base64_encode(hash8)}, false},
  };
  for (const auto& c : cases) {
    // Every case overwrites the auth file in the same directory before verifying "pw".
    store(c.auth);
    auto verified = verify_password(app_, "pw");
    ASSERT_TRUE(verified) << c.name << ": " << verified.error().display_text();
    EXPECT_EQ(*verified, c.expected) << c.name;
  }
}

// Unlike a missing file, an empty or field-less file, non-UTF-8 bytes or a folder are errors
// rather than false.
TEST_F(VerifierTest, AnUnreadableOrMalformedFileIsAnError) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    std::function<AppError()> expected;
  };
  const Case cases[] = {
      {"empty file", [](const fs::path& p) { write_bytes(p, ""); },
       [] { return json_app_error(parse_auth("").error()); }},
      {"an empty object", [](const fs::path& p) { write_bytes(p, "{}"); },
       [] { return json_app_error(parse_auth("{}").error()); }},
      {"bytes that are not UTF-8", [](const fs::path& p) { write_bytes(p, "{\"salt\":\"\xc3\"}"); },
       [] { return AppError::io("stream did not contain valid UTF-8"); }},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); },
       [] { return AppError::io("Is a directory (os error 21)"); }},
  };
  for (const auto& c : cases) {
    // Each case gets its own directory because the folder case cannot be overwritten by a later
    // write_bytes.
    TempDir scratch;
    FakeApp app(scratch.path());
    c.prepare(scratch.path() / kAuthFileName);
    auto verified = verify_password(app, "pw");
    ASSERT_FALSE(verified) << c.name;
    EXPECT_EQ(verified.error(), c.expected()) << c.name;
  }
}

TEST_F(VerifierTest, AFailedWriteLeavesTheEarlierVerifierInForce) {
  ASSERT_TRUE(write_auth_file(app_, "first"));
  // A directory named "auth.tmp" blocks the temporary write, so the second write fails and the
  // verifier for "first" stays in force.
  fs::create_directory(scratch_.path() / "auth.tmp");
  auto written = write_auth_file(app_, "second");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), ErrorKind::Io);
  EXPECT_EQ(verify_password(app_, "first").value(), true);

  auto no_dir = FakeApp::without_directory("unknown path");
  // Without a data directory, verification reports the handle's failure rather than answering
  // false.
  EXPECT_EQ(write_auth_file(no_dir, "x").error().display_text(),
            "その他のエラー: アプリデータディレクトリの取得に失敗: unknown path");
  EXPECT_EQ(verify_password(no_dir, "x").error().display_text(),
            "その他のエラー: アプリデータディレクトリの取得に失敗: unknown path");
}

}  // namespace
}  // namespace pavix
