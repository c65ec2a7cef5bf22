// The record written in pieces against the record made whole, and what a failed write leaves.
#include "vault/sealed_file.h"

#include <gtest/gtest.h>

#include <string>

#include "vault/record_json.h"
#include "vault/sealed_record.h"
#include "vault_test_support.h"

namespace pavix {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// Fills every byte of the session key with 7i+3, so the key and salt are fixed and the streamed
// record can be compared byte for byte with one built in a single step.
SessionKey test_key() {
  SessionKey key;
  for (std::size_t i = 0; i < SessionKey::kSize; ++i) {
    key.bytes()[i] = static_cast<uint8_t>(7 * i + 3);
  }
  return key;
}

// Repeats an 11-byte pattern (index i % 11), so a size can end partway through the pattern.
std::string plaintext_of(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    text[i] = static_cast<char>("[{}]\"abc\xe3\x81\x82"[i % 11]);
  }
  return text;
}

// write_sealed_record hands its output to the callback in pieces. Joined, they must equal the
// pretty JSON built from the whole sealed bytes with version 1 and the key's salt, and they must
// number at least three even for an empty plaintext. The sizes sit at and around 49152 and 98304.
// The result must also parse and open back to the plaintext.
TEST(SealedFile, PiecesJoinIntoTheRecordMadeWhole) {
  const SessionKey key = test_key();
  const std::array<uint8_t, kNonceSize> nonce{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // Around the piece size (48 KiB) and its multiples, where the tag joins the last piece.
  for (std::size_t size : {0, 1, 2, 3, 49151, 49152, 49153, 98304, 98306, 200000}) {
    const std::string plaintext = plaintext_of(size);
    std::string streamed;
    int pieces = 0;
    auto written = write_sealed_record(
        [&](std::string_view piece) -> Result<void> {
          streamed += piece;
          ++pieces;
          return {};
        },
        key, nonce, plaintext);
    ASSERT_TRUE(written) << size;
    auto sealed = aes_gcm_seal(key.key(), nonce,
                               {reinterpret_cast<const uint8_t*>(plaintext.data()), size});
    ASSERT_TRUE(sealed);
    EXPECT_EQ(streamed, sealed_payload_to_pretty_json(1, key.salt(), nonce, *sealed)) << size;
    EXPECT_GE(pieces, 3) << size;
    EXPECT_EQ(open_with_session_key(key, parse_payload(streamed).value()).value(), plaintext);
  }
}

// The callback fails on its second call. That exact error is returned and the callback is not
// called again.
TEST(SealedFile, AWriterErrorEndsTheRecordAndKeepsThePreviousFile) {
  const SessionKey key = test_key();
  const std::array<uint8_t, kNonceSize> nonce{};
  int calls = 0;
  auto refused = write_sealed_record(
      [&](std::string_view) -> Result<void> {
        if (++calls == 2) {
          return std::unexpected(AppError::io("No space left on device (os error 28)"));
        }
        return {};
      },
      key, nonce, plaintext_of(150000));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), AppError::io("No space left on device (os error 28)"));
  EXPECT_EQ(calls, 2);

  // A folder at the temporary path: nothing is written and the vault stays as it was.
  TempDir dir;
  write_bytes(dir.path() / "data.enc", "complete old vault");
  std::filesystem::create_directory(dir.path() / "data.tmp");
  // A directory at data.tmp makes write_sealed_file fail with an Io error, and data.enc keeps its
  // old bytes; once the directory is removed, the same call succeeds and the file opens to "[]".
  auto failed = write_sealed_file(dir.path() / "data.enc", key, plaintext_of(100));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), ErrorKind::Io);
  EXPECT_EQ(read_bytes(dir.path() / "data.enc"), "complete old vault");

  std::filesystem::remove(dir.path() / "data.tmp");
  ASSERT_TRUE(write_sealed_file(dir.path() / "data.enc", key, "[]"));
  auto payload = parse_payload(read_bytes(dir.path() / "data.enc"));
  ASSERT_TRUE(payload);
  EXPECT_EQ(open_with_session_key(key, *payload).value(), "[]");
}

}  // namespace
}  // namespace pavix
