// minisign verification against signatures made by the minisign tool itself.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "shell/updater/minisign.h"
#include "test_support.h"

namespace pavix::updater {
namespace {

using testing::base64;
using testing::unbase64;

// Splits on '\n' without a trailing empty entry: "a\nb\n" and "a\nb" both give {"a", "b"}, and an
// empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl - start));
    if (nl == std::string::npos) {
      break;
    }
    start = nl + 1;
  }
  return lines;
}

// Ends every line with '\n', so lines_of then join_lines restores a newline-terminated file
// exactly.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    out += line + "\n";
  }
  return out;
}

// Decodes a Base64 signature setting, lets edit change its lines, encodes it again.
std::string edit_signature(const std::string& setting,
                           const std::function<void(std::vector<std::string>&)>& edit) {
  auto lines = lines_of(unbase64(setting));
  edit(lines);
  return base64(join_lines(lines));
}

class MinisignTest : public ::testing::Test {
 protected:
  // The minisign key pairs are made once for the whole suite; TearDownTestSuite deletes them
  // before the folder that holds their files.
  static void SetUpTestSuite() {
    dir_ = new testing::ScratchDir();
    signer_ = new testing::TestSigner(dir_->path() / "a");
    other_ = new testing::TestSigner(dir_->path() / "b");
  }
  static void TearDownTestSuite() {
    delete other_;
    delete signer_;
    delete dir_;
  }
  void SetUp() override {
    // Decoded again before each test; an ASSERT failure here ends that test before its body runs.
    key_ = decode_public_key_setting(signer_->pubkey_setting());
    ASSERT_TRUE(key_) << key_.error().message;
  }

  // Decoding errors, such as BadSignature, come back as they are; only a decoded signature reaches
  // verify_signature.
  UpdateResult<void> verify(const std::string& sig_setting, const std::string& message) {
    auto sig = decode_signature_setting(sig_setting);
    if (!sig) {
      return std::unexpected(sig.error());
    }
    return verify_signature(*key_, *sig, message);
  }

  static inline testing::ScratchDir* dir_ = nullptr;
  static inline testing::TestSigner* signer_ = nullptr;
  static inline testing::TestSigner* other_ = nullptr;
  // Holds a failure until SetUp replaces it with the decoded key.
  UpdateResult<MinisignPublicKey> key_ = fail(UpdateErrorKind::BadConfig, "unset");
};

// Bytes of value 0x7f make the message binary rather than plain text.
const std::string kProgram = std::string("#!/bin/sh\necho new\n") + std::string(3000, '\x7f');

TEST_F(MinisignTest, GenuineSignaturesVerifyInBothForms) {
  for (bool legacy : {false, true}) {
    std::string sig = signer_->sign(kProgram, legacy);
    // Non-legacy signatures must decode as prehashed, legacy ones as not prehashed.
    EXPECT_EQ(decode_signature_setting(sig)->prehashed, !legacy);
    auto result = verify(sig, kProgram);
    EXPECT_TRUE(result) << (legacy ? "Ed: " : "ED: ") << result.error().message;
    // The same file with Windows line ends is still the same signature.
    std::string crlf = base64([&] {
      std::string out;
      // Turns every '\n' of the decoded .minisig file into "\r\n" before encoding it again.
      for (char c : unbase64(sig)) {
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
      }
      return out;
    }());
    EXPECT_TRUE(verify(crlf, kProgram));
  }
}

TEST_F(MinisignTest, ChangedFilesAreRefused) {
  for (bool legacy : {false, true}) {
    std::string sig = signer_->sign(kProgram, legacy);
    std::string flipped = kProgram;
    // Flips the lowest bit of the middle byte; the other tampered forms add a byte, drop the first
    // byte, or empty the message.
    flipped[flipped.size() / 2] ^= 0x01;
    const std::string kTampered[] = {flipped, kProgram + "x", kProgram.substr(1), ""};
    for (const auto& message : kTampered) {
      auto result = verify(sig, message);
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind, UpdateErrorKind::VerifyFailed);
    }
  }
}

TEST_F(MinisignTest, AnotherKeysSignatureIsRefused) {
  auto result = verify(other_->sign(kProgram), kProgram);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdateErrorKind::KeyMismatch);

  // Copying our key id into a foreign signature must not make it pass.
  std::string ours = unbase64(lines_of(unbase64(signer_->sign(kProgram)))[1]);
  std::string forged = edit_signature(other_->sign(kProgram), [&](auto& lines) {
    std::string raw = unbase64(lines[1]);
    // Puts our 8 key-id bytes at offset 2 of the foreign signature, so the key check passes and
    // only the signature check can refuse it.
    raw.replace(2, 8, ours.substr(2, 8));
    lines[1] = base64(raw);
  });
  result = verify(forged, kProgram);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdateErrorKind::VerifyFailed);
}

TEST_F(MinisignTest, AlteredTrustedCommentIsRefused) {
  std::string sig =
      edit_signature(signer_->sign(kProgram, false, "file:pavix 0.1.7"),
                     [](auto& lines) { lines[2] = "trusted comment: file:pavix 9.9.9"; });
  auto result = verify(sig, kProgram);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdateErrorKind::VerifyFailed);
}

TEST_F(MinisignTest, MalformedSignatureFilesAreRefused) {
  std::string good = signer_->sign(kProgram);
  using Edit = std::function<void(std::vector<std::string>&)>;
  const std::pair<const char*, Edit> kEdits[] = {
      {"three lines", [](auto& l) { l.pop_back(); }},
      {"five lines", [](auto& l) { l.push_back("extra"); }},
      {"no untrusted comment", [](auto& l) { l[0] = "comment: x"; }},
      {"no trusted comment", [](auto& l) { l[2] = "trusted: x"; }},
      {"signature not Base64", [](auto& l) { l[1] = "@@@@"; }},
      {"signature too short", [](auto& l) { l[1] = base64(unbase64(l[1]).substr(0, 73)); }},
      {"unknown algorithm",
       [](auto& l) {
         std::string raw = unbase64(l[1]);
         raw[1] = 'X';
         l[1] = base64(raw);
       }},
      {"global signature too short", [](auto& l) { l[3] = base64(unbase64(l[3]).substr(0, 63)); }},
  };
  for (const auto& [name, edit] : kEdits) {
    auto result = verify(edit_signature(good, edit), kProgram);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error().kind, UpdateErrorKind::BadSignature) << name;
  }
  // Dropping the final Base64 character leaves a text whose length no longer decodes.
  const std::string kNotBase64[] = {"", "not base64!", good.substr(0, good.size() - 1)};
  for (const auto& text : kNotBase64) {
    auto sig = decode_signature_setting(text);
    ASSERT_FALSE(sig) << text;
    EXPECT_EQ(sig.error().kind, UpdateErrorKind::BadSignature);
  }
}

TEST_F(MinisignTest, MalformedPublicKeysAreRefused) {
  std::string file = unbase64(signer_->pubkey_setting());
  std::string key_line = lines_of(file)[1];
  // The public key line decodes to 42 bytes: 2 algorithm bytes, 8 key-id bytes and a 32-byte key;
  // 41 bytes below is one short.
  std::string raw = unbase64(key_line);
  std::string wrong_alg = raw;
  // Changes the second algorithm byte, turning the public key's "Ed" into "ED".
  wrong_alg[1] = 'D';
  const std::string kKeys[] = {
      "",
      "untrusted comment: only a comment\n",
      "untrusted comment: x\n" + base64(raw.substr(0, 41)) + "\n",
      "untrusted comment: x\n" + base64(wrong_alg) + "\n",
      "untrusted comment: x\n" + key_line + "\nsurplus\n",
  };
  for (const auto& text : kKeys) {
    auto key = decode_public_key_setting(base64(text));
    ASSERT_FALSE(key) << text;
    EXPECT_EQ(key.error().kind, UpdateErrorKind::BadConfig);
  }
  EXPECT_FALSE(decode_public_key_setting("not base64!"));
  // The key line alone, without its comment, is the same key.
  auto bare = parse_public_key(key_line);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->key, key_->key);
}

}  // namespace
}  // namespace pavix::updater
