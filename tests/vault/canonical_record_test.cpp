// The streamed salt read takes only the vault's own record form and must agree with the general
// reader on every text it takes; any other text is left to the general reader.
#include "vault/canonical_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "vault/record_json.h"
#include "vault/sealed_file.h"
#include "vault_test_support.h"

namespace pavix {
namespace {

using testing::TempDir;
using testing::write_bytes;

TEST(CanonicalRecordSalt, TakesOnlyTheVaultsOwnFormAndAgreesWithTheGeneralReader) {
  const std::string salt = "MDEyMzQ1Njc4OWFiY2RlZg==";
  const std::string head = "{\n  \"version\": 1,\n  \"salt\": \"" + salt +
                           "\",\n  \"nonce\": \"bm9uY2Vub25jZTEy\",\n  \"ciphertext\": \"";
  const std::string big(200 * 1024 + 7, 'Q');
  struct Case {
    const char* name;
    std::string text;
    bool streamed;  // taken by the streamed read
  };
  // Only the exact pretty layout ending in a quote, a line feed and a closing brace is streamed;
  // ciphertext symbols the decoder refuses are still taken, because this read takes only the
  // stamp; head.substr(16) drops the opening brace through the version digit 1, so that case
  // carries version 2 instead.
  const Case cases[] = {
      {"as written", head + "QUJD" + "\"\n}", true},
      {"a ciphertext over several buffers", head + big + "==\"\n}", true},
      {"an empty ciphertext", head + "\"\n}", true},
      {"ciphertext symbols the decoder refuses", head + "=A=A\"\n}", true},
      {"a line feed after the brace", head + "QUJD\"\n}\n", false},
      {"text after the record", head + "QUJD\"\n} x", false},
      {"the tail cut short", head + "QUJD\"\n", false},
      {"no tail", head + big, false},
      {"an escape in the ciphertext", head + "QU\\/JD\"\n}", false},
      {"a space in the ciphertext", head + "QU JD\"\n}", false},
      {"a NUL in the ciphertext", head + std::string("QU\0JD\"\n}", 8), false},
      {"another version", "{\n  \"version\": 2" + head.substr(16) + "QUJD\"\n}", false},
      {"the fields in another order",
       "{\n  \"salt\": \"" + salt + "\",\n  \"version\": 1,\n  \"nonce\": \"bm9u\",\n  "
       "\"ciphertext\": \"QUJD\"\n}",
       false},
      {"compact", "{\"version\":1,\"salt\":\"" + salt + "\",\"nonce\":\"bm9u\",\"ciphertext\":\"QUJD\"}",
       false},
      {"an escaped salt", "{\n  \"version\": 1,\n  \"salt\": \"MDEy\\/\",\n  \"nonce\": \"bm9u\",\n  "
                          "\"ciphertext\": \"QUJD\"\n}",
       false},
      {"a salt too long to be ours",
       "{\n  \"version\": 1,\n  \"salt\": \"" + std::string(100, 'A') +
           "\",\n  \"nonce\": \"bm9u\",\n  \"ciphertext\": \"QUJD\"\n}",
       false},
      {"empty", "", false},
      {"the vault's own writer",
       sealed_payload_to_pretty_json(1, std::vector<uint8_t>(16, 7), std::vector<uint8_t>(12, 9),
                                     std::vector<uint8_t>(100000, 3)),
       true},
  };
  // Each case gets its own file; a streamed result must match parse_payload's salt and nonce, and
  // the head-only read must give the same stamp.
  for (const Case& c : cases) {
    TempDir dir;
    const auto path = dir.path() / "data.enc";
    write_bytes(path, c.text);
    const auto streamed = read_canonical_record_stamp(path);
    EXPECT_EQ(streamed.has_value(), c.streamed) << c.name;
    if (streamed) {
      auto general = parse_payload(c.text);
      ASSERT_TRUE(general) << c.name;
      EXPECT_EQ(streamed->salt, general->salt) << c.name;
      EXPECT_EQ(streamed->nonce, general->nonce) << c.name;
      // The head alone names the same record.
      EXPECT_EQ(read_canonical_head_stamp(path), streamed) << c.name;
    }
  }
}

SessionKey key_of(uint8_t fill) {
  SessionKey key;
  std::fill(key.bytes().begin(), key.bytes().end(), fill);
  return key;
}

// The streamed open gives the plaintext of the vault's own records, over many buffers and at
// every length around a quad's end, and leaves everything else to the general read.
TEST(CanonicalRecordOpen, OpensTheVaultsOwnRecordsAndLeavesTheRestToTheGeneralRead) {
  // Sizes 0 to 3 and 47 to 49 fall on each side of a quad's end, and 300000 and 300001 span many
  // buffers; the plaintext repeats the letters a to w.
  const SessionKey key = key_of(5);
  TempDir dir;
  const auto path = dir.path() / "data.enc";
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                                 std::size_t{47}, std::size_t{48}, std::size_t{49},
                                 std::size_t{300000}, std::size_t{300001}}) {
    std::string plaintext(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
      plaintext[i] = static_cast<char>('a' + i % 23);
    }
    ASSERT_TRUE(write_sealed_file(path, key, plaintext));
    auto opened = open_canonical_record(path, key);
    ASSERT_TRUE(opened) << size;
    EXPECT_EQ(opened->plaintext, plaintext) << size;
    EXPECT_EQ(opened->stamp, read_canonical_record_stamp(path)) << size;
    // The same file under another key must not open.
    EXPECT_FALSE(open_canonical_record(path, key_of(6))) << "another key, " << size;
  }
  const std::string record = testing::read_bytes(path);
  // The 15 characters of the ciphertext key, its colon, the space and the opening quote are
  // skipped, so the offset lands on the first ciphertext symbol of the 300001-byte record left by
  // the loop.
  const std::size_t ciphertext = record.find("\"ciphertext\": \"") + 15;
  struct Case {
    const char* name;
    std::string text;
  };
  std::string padded_inside = record;
  padded_inside[ciphertext + 8] = '=';
  std::string tail_changed = record + "\n";
  std::string escaped = record;
  escaped.insert(ciphertext + 4, "\\/");
  // Every one of these changes must make the streamed open fail, leaving the file to the general
  // read.
  const Case refused[] = {{"padding inside the ciphertext", padded_inside},
                          {"a line feed after the record", tail_changed},
                          {"an escape in the ciphertext", escaped},
                          {"cut short", record.substr(0, record.size() / 2)}};
  for (const Case& c : refused) {
    write_bytes(path, c.text);
    EXPECT_FALSE(open_canonical_record(path, key)) << c.name;
  }
}

TEST(CanonicalRecordSalt, AFileThatCannotBeReadIsLeftToTheGeneralRead) {
  TempDir dir;
  // A missing file and a directory both give an empty result instead of an error.
  EXPECT_FALSE(read_canonical_record_stamp(dir.path() / "absent"));
  EXPECT_FALSE(read_canonical_record_stamp(dir.path()));
  EXPECT_FALSE(read_canonical_head_stamp(dir.path() / "absent"));
  EXPECT_FALSE(open_canonical_record(dir.path() / "absent", key_of(1)));
}

}  // namespace
}  // namespace pavix
