// "data.enc" under the session key: saving, loading, the seed on a missing file, and how
// damaged files are reported.
#include "vault/vault_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "vault/base64.h"
#include "vault/data_dir.h"
#include "vault/record_json.h"
#include "vault/sealed_record.h"
#include "vault/seed_vault.h"
#include "vault_test_support.h"

namespace pavix {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// Builds a fixed session key without any key derivation; different seeds give different bytes,
// e.g. byte 0 is 31 for seed 1 and 62 for seed 2, and the uint8_t cast wraps larger values modulo
// 256.
SessionKey test_key(uint8_t seed) {
  SessionKey key;
  for (std::size_t i = 0; i < SessionKey::kSize; ++i) {
    key.bytes()[i] = static_cast<uint8_t>(seed * 31 + i * 7);
  }
  return key;
}

// The sample puts Japanese text, a quoted label, a backslash and a newline in a cell, a row with
// no cells and an empty unnamed second group through the round trip, so escaping and empty values
// are covered.
std::vector<Group> sample_groups() {
  Group group;
  group.id = "g1";
  group.name = "仕事";
  group.columns = {{"c1", "サイト", false}, {"c2", "pass \"quoted\"", true}};
  group.rows = {{"r1", {{"c1", "例.jp"}, {"c2", "p@ss\\word\n"}}}, {"r2", {}}};
  Group empty;
  empty.id = "g2";
  empty.name = "";
  return {group, empty};
}

// On a file that does not parse, the EXPECT records the failure and a default payload comes back,
// so the calling test can go on comparing.
EncryptedPayload stored_payload(const fs::path& dir) {
  auto payload = parse_payload(read_bytes(dir / kVaultFileName));
  EXPECT_TRUE(payload);
  return payload.value_or(EncryptedPayload{});
}

// dir_ is a subdirectory that is not created here, so the first save or seeding load in a test
// must make it.
class VaultFileTest : public ::testing::Test {
 protected:
  // Declared before dir_ and app_, which are built from its path; members are initialized in
  // declaration order.
  TempDir scratch_;
  fs::path dir_ = scratch_.path() / "data-dir";
  FakeApp app_{dir_};
  SessionKey key_ = test_key(1);
};

TEST_F(VaultFileTest, SavedGroupsLoadBackAndEverySaveDrawsANewNonce) {
  const auto groups = sample_groups();
  ASSERT_TRUE(save_groups_encrypted(app_, key_, groups));
  // The file holds version 1 and the key's salt in Base64, and its bytes are exactly the pretty
  // JSON of the payload parsed back from it.
  const EncryptedPayload first = stored_payload(dir_);
  EXPECT_EQ(first.version, 1);
  EXPECT_EQ(first.salt, base64_encode(key_.salt()));
  EXPECT_EQ(read_bytes(dir_ / kVaultFileName), payload_to_pretty_json(first));
  // The failing-write tests below block a temporary named "data.tmp"; a successful save must leave
  // no such file behind.
  EXPECT_FALSE(fs::exists(dir_ / "data.tmp"));

  auto loaded = load_groups_decrypted(app_, key_);
  ASSERT_TRUE(loaded) << loaded.error().display_text();
  EXPECT_EQ(loaded->value, groups);
  // A load's stamp is the stored salt and nonce, the same pair a save returns.
  EXPECT_EQ(loaded->stamp, (VaultStamp{first.salt, first.nonce}));

  auto saved = save_groups_encrypted(app_, key_, groups);
  ASSERT_TRUE(saved);
  const EncryptedPayload second = stored_payload(dir_);
  EXPECT_EQ(*saved, (VaultStamp{second.salt, second.nonce}));
  EXPECT_EQ(second.salt, first.salt);
  // The same groups under the same key and salt still get a fresh nonce and therefore different
  // ciphertext on each save.
  EXPECT_NE(second.nonce, first.nonce);
  EXPECT_NE(second.ciphertext, first.ciphertext);
}

TEST_F(VaultFileTest, AnEmptyListSealsTwoBytes) {
  ASSERT_TRUE(save_groups_encrypted(app_, key_, {}));
  const EncryptedPayload payload = stored_payload(dir_);
  // The plaintext is only the two bytes of "[]", so all the rest of these 24 Base64 characters is
  // what sealing adds.
  EXPECT_EQ(payload.ciphertext.size(), 24u);
  EXPECT_EQ(open_with_session_key(key_, payload).value(), "[]");
  EXPECT_EQ(load_groups_decrypted(app_, key_).value().value, std::vector<Group>{});
}

TEST_F(VaultFileTest, AMissingFileIsSeededUnderTheSessionKey) {
  // With no file, the load answers the seed and also writes it under the session key.
  auto seeded = load_groups_decrypted(app_, key_);
  ASSERT_TRUE(seeded) << seeded.error().display_text();
  EXPECT_EQ(seeded->value, default_groups());
  ASSERT_TRUE(fs::exists(dir_ / kVaultFileName));
  const std::string written = read_bytes(dir_ / kVaultFileName);
  EXPECT_EQ(stored_payload(dir_).salt, base64_encode(key_.salt()));

  // The next load reads the same groups from the file and writes nothing.
  auto read = load_groups_decrypted(app_, key_);
  EXPECT_EQ(read.value().value, default_groups());
  // Seeding returns the stamp of the file it wrote, so a later read of that file gives the same
  // stamp.
  EXPECT_EQ(read->stamp, seeded->stamp);
  EXPECT_EQ(read_bytes(dir_ / kVaultFileName), written);
}

TEST_F(VaultFileTest, ASeedThatCannotBeWrittenIsNotAnswered) {
  // A directory named "data.tmp" makes the temporary write fail; the load then reports that error
  // and leaves no vault file, instead of answering an unsaved seed.
  fs::create_directories(dir_ / "data.tmp");
  auto seeded = load_groups_decrypted(app_, key_);
  ASSERT_FALSE(seeded);
  EXPECT_EQ(seeded.error(), AppError::io("Is a directory (os error 21)"));
  EXPECT_FALSE(fs::exists(dir_ / kVaultFileName));
}

TEST_F(VaultFileTest, AFailedSaveKeepsThePreviousVault) {
  ASSERT_TRUE(save_groups_encrypted(app_, key_, sample_groups()));
  const std::string before = read_bytes(dir_ / kVaultFileName);
  // The save of the empty list fails at its temporary file, and the earlier vault stays byte for
  // byte.
  fs::create_directory(dir_ / "data.tmp");
  auto saved = save_groups_encrypted(app_, key_, {});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), ErrorKind::Io);
  EXPECT_EQ(read_bytes(dir_ / kVaultFileName), before);

  // Without a data directory, save and load both report the handle's failure text inside the same
  // message.
  auto no_dir = FakeApp::without_directory("unknown path");
  EXPECT_EQ(save_groups_encrypted(no_dir, key_, {}).error().display_text(),
            "その他のエラー: アプリデータディレクトリの取得に失敗: unknown path");
  EXPECT_EQ(load_groups_decrypted(no_dir, key_).error().display_text(),
            "その他のエラー: アプリデータディレクトリの取得に失敗: unknown path");
}

TEST_F(VaultFileTest, DamagedFilesAndTheirErrors) {
  const SessionKey& key = key_;
  // sealed encrypts real plaintext with the real key, lets edit change one field, and renders the
  // payload as pretty JSON, so each case spoils one thing in an otherwise valid file.
  auto sealed = [&](std::string_view plaintext,
                    const std::function<void(EncryptedPayload&)>& edit) {
    EncryptedPayload payload = seal_with_session_key(key, plaintext).value();
    edit(payload);
    return payload_to_pretty_json(payload);
  };
  auto keep = [](EncryptedPayload&) {};
  const std::string groups_json = groups_to_vec(sample_groups());
  const std::string not_groups = R"({"id":"g"})";
  const std::string not_json = "this is not JSON";

  struct Case {
    const char* name;
    std::string file;
    // The expected error; nullptr: the file loads as sample_groups().
    std::function<std::optional<AppError>()> expected;
  };
  // A load does not check the salt or version fields, so a bad salt or version 7 still decrypts.
  // Base64 errors name the first bad byte value and its offset, e.g. the space in "AAAA AAAA" is
  // symbol 32 at offset 4.
  const Case cases[] = {
      {"salt field that is not Base64", sealed(groups_json, [](auto& p) { p.salt = "%%"; }),
       [] { return std::nullopt; }},
      {"version 7", sealed(groups_json, [](auto& p) { p.version = 7; }),
       [] { return std::nullopt; }},
      {"content that is not UTF-8", "{\"version\":1,\"salt\":\"\xff\"}",
       [] { return AppError::io("stream did not contain valid UTF-8"); }},
      {"not an EncryptedPayload", not_json,
       [&] { return json_app_error(parse_payload(not_json).error()); }},
      {"empty file", "", [] { return json_app_error(parse_payload("").error()); }},
      {"nonce not Base64", sealed(groups_json, [](auto& p) { p.nonce = "AAAA AAAA"; }),
       [] { return AppError::crypto("ノンスのデコード失敗: Invalid symbol 32, offset 4."); }},
      {"ciphertext with a line break",
       sealed(groups_json, [](auto& p) { p.ciphertext = "QUJD\nQUJD"; }),
       [] { return AppError::crypto("暗号文のデコード失敗: Invalid symbol 10, offset 4."); }},
      {"nonce of 16 bytes",
       sealed(groups_json, [](auto& p) { p.nonce = base64_encode(std::vector<uint8_t>(16)); }),
       [] { return AppError::crypto("不正なノンス長です"); }},
      {"nonce of 16 bytes and undecodable ciphertext",
       sealed(groups_json,
              [](auto& p) {
                // With both a wrong nonce length and an undecodable ciphertext, the ciphertext
                // error wins, so both fields are decoded before the nonce length is checked.
                p.nonce = base64_encode(std::vector<uint8_t>(16));
                p.ciphertext = "QQ";
              }),
       [] { return AppError::crypto("暗号文のデコード失敗: Invalid padding"); }},
      {"ciphertext shorter than a tag", sealed(groups_json, [](auto& p) { p.ciphertext = ""; }),
       [] { return AppError::password_mismatch(); }},
      {"sealed under another key",
       [&] {
         // A wrong key and a ciphertext too short to hold a tag both answer a password mismatch,
         // so this error alone cannot tell them apart.
         SessionKey other = test_key(2);
         return payload_to_pretty_json(seal_with_session_key(other, groups_json).value());
       }(),
       [] { return AppError::password_mismatch(); }},
      // Not the writer's own layout: read into records and written out again.
      {"plaintext with whitespace around", sealed(" " + groups_json + "\n", keep),
       [] { return std::nullopt; }},
      {"plaintext with other escapes",
       sealed([&] {
         std::string text = groups_json;
         text.replace(text.find("例"), std::string_view("例").size(), "\\u4f8b");
         return text;
       }(), keep),
       [] { return std::nullopt; }},
      {"plaintext that is not a group list", sealed(not_groups, keep),
       [&] { return json_app_error(groups_from_slice(not_groups).error()); }},
  };
  for (const auto& c : cases) {
    // Every case overwrites the same file; the directory must be created first because nothing has
    // saved into dir_ yet.
    fs::create_directories(dir_);
    write_bytes(dir_ / kVaultFileName, c.file);
    auto loaded = load_groups_decrypted(app_, key_);
    // get_groups' form of the same load: the compact text of the same groups, or the same error.
    auto compact = load_groups_compact(app_, key_);
    // expected runs after both loads, so the cases built from parse_payload or groups_from_slice
    // get the exact error that parser gives for the same text.
    auto expected = c.expected();
    if (!expected) {
      ASSERT_TRUE(loaded) << c.name << ": " << loaded.error().display_text();
      EXPECT_EQ(loaded->value, sample_groups()) << c.name;
      ASSERT_TRUE(compact) << c.name << ": " << compact.error().display_text();
      // The compact load answers the compact text of the decoded groups, even when the file's
      // plaintext had other spacing or escapes, and that text parses back to the same groups.
      EXPECT_EQ(compact->value.size(), groups_compact_size(sample_groups())) << c.name;
      EXPECT_EQ(groups_from_slice(compact->value).value(), sample_groups()) << c.name;
      continue;
    }
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_EQ(loaded.error(), *expected) << c.name << ": " << loaded.error().display_text();
    ASSERT_FALSE(compact) << c.name;
    EXPECT_EQ(compact.error(), *expected) << c.name;
    // A failed load changes nothing on disk.
    EXPECT_EQ(read_bytes(dir_ / kVaultFileName), c.file) << c.name;
  }
}

TEST_F(VaultFileTest, AFolderInPlaceOfTheVaultFileIsIo) {
  // A folder at the vault path fails the read with the OS's text.
  fs::create_directories(dir_ / kVaultFileName);
  auto loaded = load_groups_decrypted(app_, key_);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), AppError::io("Is a directory (os error 21)"));
}

// What a text cut short can give: the read's own error or the record's format error.
bool is_read_error(const AppError& error) {
  // A file cut mid-read gives either a read error or JSON that no longer parses; both kinds are
  // accepted here.
  return error.kind() == ErrorKind::Io || error.kind() == ErrorKind::Json;
}

// Another program rewrites "data.enc" in place while the vault reads it: cut to nothing and
// written again (as cp over it does), or cut short and written back (as rsync --inplace or a
// restore tool may). Every read answers an error or the whole content; none raises a signal.
TEST_F(VaultFileTest, AFileRewrittenInPlaceWhileReadGivesAnErrorOrTheWholeContent) {
  std::vector<Group> groups = sample_groups();
  // The 6000 extra rows push the file past 256 KiB, so a read takes long enough to overlap the
  // rewriter's truncations.
  for (int i = 0; i < 6000; ++i) {
    groups[0].rows.push_back({"row-" + std::to_string(i), {{"c1", "サイト " + std::to_string(i)}}});
  }
  ASSERT_TRUE(save_groups_encrypted(app_, key_, groups));
  const fs::path path = dir_ / kVaultFileName;
  const std::string bytes = read_bytes(path);
  ASSERT_GT(bytes.size(), 256u * 1024);
  const std::string whole = groups_to_vec(groups);
  const std::string salt = stored_payload(dir_).salt;

  std::atomic<bool> stop = false;
  std::thread rewriter([&] {
    for (int round = 0; !stop; ++round) {
      // Even rounds empty the file on open; odd rounds cut it to a third and then write the whole
      // content back from offset 0. A reader can therefore meet an empty file, a short one or a
      // partly rewritten one.
      const bool like_cp = round % 2 == 0;
      const int fd = ::open(path.c_str(), O_WRONLY | (like_cp ? O_TRUNC : 0));
      if (fd < 0) {
        continue;
      }
      if (!like_cp) {
        (void)::ftruncate(fd, static_cast<off_t>(bytes.size() / 3));
      }
      (void)::pwrite(fd, bytes.data(), bytes.size(), 0);
      ::close(fd);
    }
  });
  int errors = 0;
  constexpr int kReads = 1000;
  for (int i = 0; i < kReads; ++i) {
    auto loaded = load_groups_compact(app_, key_);
    if (loaded) {
      // Success must give exactly the saved groups' compact text; a cut or mixed file may never
      // pass as a success.
      ASSERT_EQ(loaded->value, whole) << "read " << i;
    } else {
      ++errors;
      EXPECT_TRUE(is_read_error(loaded.error())) << loaded.error().display_text();
    }
    // read_vault_stamp reads the same file under the same rewrites; when it succeeds it must give
    // the saved salt.
    auto salt_read = read_vault_stamp(path);
    if (salt_read) {
      ASSERT_EQ(salt_read->salt, salt) << "read " << i;
    } else {
      ++errors;
      EXPECT_TRUE(is_read_error(salt_read.error())) << salt_read.error().display_text();
    }
  }
  stop = true;
  rewriter.join();
  // errors counts failures of both kinds, so it can reach at most 2 × kReads.
  std::printf("%d reads of each kind while rewritten, %d answered an error\n", kReads, errors);
}

}  // namespace
}  // namespace pavix
