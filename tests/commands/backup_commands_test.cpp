// export_data and import_data: what a backup is, what import accepts and refuses, and what each
// refusal leaves on disk.
#include <gtest/gtest.h>

#include "command_test_support.h"
#include "commands/app_state.h"
#include "commands/dispatcher.h"
#include "vault/record_json.h"
#include "vault/sealed_record.h"
#include "vault/seed_vault.h"

namespace pavix {
namespace {

using testing_support::dispatch;
using testing_support::import_args;
using testing_support::ok_json;
using testing_support::read_file;
using testing_support::rejection_text;
using testing_support::snapshot;

using testing_support::kSessionInvalid;

// A backup text made without the export command, from any plaintext.
std::string backup_of(std::string_view plaintext, std::string_view password) {
  // Seals any plaintext with the given password and prints it in the pretty record form, which the
  // export test below shows is exactly what export_data answers, so import sees it as a real
  // backup.
  return payload_to_pretty_json(*encrypt_with_password(plaintext, password));
}

class BackupTest : public testing_support::CommandTest {
 protected:
  // The password goes through the escaping writer, so any text can be passed; an answer that is
  // not a JSON string gives the empty string, so a later comparison fails instead of the test
  // stopping.
  std::string export_with(std::string_view password) {
    std::string args = R"({"exportPassword":)";
    write_json_string(args, password);
    json::Value text = testing_support::parse(ok_json(run("export_data", args + "}")));
    return text.is_string() ? text.as_string() : std::string();
  }
};

// The blank check runs before the session check: the three blank values, including an ideographic
// space with a tab, get the blank-password error with no session, while "b" gets the session
// error, and none of these calls creates the data directory.
TEST_F(BackupTest, ExportRefusesABlankPasswordBeforeTheSessionTest) {
  for (const char* blank : {"", " ", "\u3000\t"}) {
    std::string args = R"({"exportPassword":)";
    write_json_string(args, blank);
    args += "}";
    EXPECT_EQ(rejection_text(run("export_data", args)),
              "その他のエラー: エクスポート用パスワードが空です");
  }
  EXPECT_EQ(rejection_text(run("export_data", R"({"exportPassword":"b"})")), kSessionInvalid);
  EXPECT_FALSE(std::filesystem::exists(app.data_dir()));
}

// Two exports of the same vault under the same password must differ, yet each decrypts with "b" to
// version 1 and the default groups, and importing either answers those groups.
TEST_F(BackupTest, ExportsDifferEveryTimeAndEachRestoresTheVault) {
  ASSERT_EQ(ok_json(run("set_master_password", R"({"password":"pw"})")), "null");
  // Without a vault file the export seals the seed, which it writes first.
  std::filesystem::remove(file("data.enc"));
  const std::string first = export_with("b");
  EXPECT_TRUE(std::filesystem::exists(file("data.enc")));
  const std::string second = export_with("b");
  EXPECT_NE(first, second);
  for (const std::string& backup : {first, second}) {
    const auto record = parse_payload(backup);
    ASSERT_TRUE(record);
    // Reprinting the parsed record must match byte for byte, so the backup is the pretty form and
    // nothing more.
    EXPECT_EQ(payload_to_pretty_json(*record), backup) << "the backup is the pretty record";
    const auto package = export_package_from_slice(*decrypt_with_password(*record, "b"));
    ASSERT_TRUE(package);
    EXPECT_EQ(package->version, 1u);
    EXPECT_EQ(package->groups, default_groups());
    EXPECT_EQ(*groups_from_slice(ok_json(run("import_data", import_args("b", backup)))),
              default_groups());
  }
}

// Import accepts any version within u32, unknown fields, surrounding whitespace and the array form
// [version, groups]; a version outside u32 or a missing field is refused with the reader's
// position, and each refusal leaves the folder unchanged.
TEST_F(BackupTest, ImportReadsThePackageLeniently) {
  ASSERT_EQ(ok_json(run("set_master_password", R"({"password":"pw"})")), "null");
  struct Case {
    std::string plaintext;
    std::string outcome;  // "" accepted, else the rejection text
  };
  const std::string parse_failed = "データフォーマットが無効です: データの解析に失敗しました: ";
  const Case cases[] = {
      {R"({"version":7,"groups":[]})", ""},
      {R"( {"groups":[],"extra":{"a":[1]},"version":4294967295} )", ""},
      {R"([1,[]])", ""},
      {R"({"version":-1,"groups":[]})",
       parse_failed + "invalid value: integer `-1`, expected u32 at line 1 column 13"},
      {R"({"version":4294967296,"groups":[]})",
       parse_failed + "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
      {R"({"groups":[]})", parse_failed + "missing field `version` at line 1 column 13"},
      {R"({"version":1})", parse_failed + "missing field `groups` at line 1 column 13"},
      // The plaintext of "data.enc" is a bare list, not a package.
      {"[]",
       parse_failed +
           "invalid length 0, expected struct ExportPackage with 2 elements at line 1 column 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plaintext);
    // The snapshot is taken per case because accepted cases replace the vault, so a refusal is
    // compared with the state just before it.
    const auto files = snapshot(app.data_dir());
    auto answer = run("import_data", import_args("b", backup_of(c.plaintext, "b")));
    if (c.outcome.empty()) {
      // An accepted package with no groups replaces the vault, so get_groups then answers the
      // empty list too.
      EXPECT_EQ(ok_json(answer), "[]");
      EXPECT_EQ(ok_json(run("get_groups")), "[]");
    } else {
      EXPECT_EQ(rejection_text(answer), c.outcome);
      EXPECT_EQ(snapshot(app.data_dir()), files);
    }
  }
}

// Text that is not JSON, a record without its nonce, the real backup under a wrong password and a
// nonce that is not Base64 ('!' is symbol 33) are all refused; one snapshot serves every case
// because none may write.
TEST_F(BackupTest, ImportRefusesTextsThatAreNoBackupAndWritesNothing) {
  ASSERT_EQ(ok_json(run("set_master_password", R"({"password":"pw"})")), "null");
  const std::string backup = export_with("b");
  const std::string invalid = "データフォーマットが無効です: 無効なバックアップファイル形式です: ";
  // The real backup's salt and ciphertext are reused, so only the nonce is bad in the last case.
  const auto record = *parse_payload(backup);
  struct Case {
    std::string password;
    std::string raw;
    std::string text;
  };
  const Case cases[] = {
      {"b", "plain text", invalid + "expected value at line 1 column 1"},
      {"b", R"({"version":1,"salt":"","ciphertext":""})",
       invalid + "missing field `nonce` at line 1 column 39"},
      {"wrong", backup, "マスターパスワードが一致しません"},
      {"b", payload_to_pretty_json({1, record.salt, "!!!!", record.ciphertext}),
       "暗号化/復号エラー: ノンスのデコード失敗: Invalid symbol 33, offset 0."},
  };
  const auto files = snapshot(app.data_dir());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw.substr(0, 60));
    EXPECT_EQ(rejection_text(run("import_data", import_args(c.password, c.raw))), c.text);
    EXPECT_EQ(snapshot(app.data_dir()), files);
  }
}

// A directory put at each temporary file's path makes the restore fail with "Is a directory"; the
// session then stays locked and the first start is still offered, and once the blocker is gone the
// same restore succeeds and makes "b" the master password.
TEST_F(BackupTest, FirstStartRestoreStoppedAtEitherFileLeavesTheFirstStartToRunAgain) {
  const std::string backup = backup_of(R"({"version":1,"groups":[]})", "b");
  // A vault left behind by an earlier install, under a password that nobody knows any more: a
  // restore that stops halfway must not leave the backup's password in front of it.
  for (const char* blocked : {"data.tmp", "auth.tmp"}) {
    SCOPED_TRACE(blocked);
    ASSERT_EQ(ok_json(run("lock_app")), "null");
    std::filesystem::remove_all(app.data_dir());
    // Creating the blocker also recreates the data directory removed just above.
    std::filesystem::create_directories(file(blocked));
    testing_support::write_file(file("data.enc"),
                                payload_to_pretty_json(*encrypt_with_password("[]", "forgotten")));
    EXPECT_EQ(rejection_text(run("import_data", import_args("b", backup))),
              "I/Oエラー: Is a directory (os error 21)");
    EXPECT_EQ(rejection_text(run("get_groups")), kSessionInvalid);
    std::filesystem::remove(file(blocked));
    // The leftover data.enc is still there, yet no master password counts as set, so the next
    // import runs as a first start again.
    EXPECT_EQ(ok_json(run("is_master_password_set")), "false");
    EXPECT_EQ(ok_json(run("import_data", import_args("b", backup))), "[]");
    EXPECT_EQ(ok_json(run("lock_app")), "null");
    EXPECT_EQ(ok_json(run("verify_master_password", R"({"password":"b"})")), "true");
    EXPECT_EQ(ok_json(run("get_groups")), "[]");
  }
}

// On a first start the backup's password becomes the master password even when it is empty: a
// wrong password is refused without writing auth.json, while "" restores and later unlocks.
TEST_F(BackupTest, FirstStartRestoreWithTheEmptyPasswordMakesItTheMasterPassword) {
  const std::string backup = backup_of(R"({"version":1,"groups":[]})", "");
  EXPECT_EQ(rejection_text(run("import_data", import_args("x", backup))),
            "マスターパスワードが一致しません");
  EXPECT_FALSE(std::filesystem::exists(file("auth.json")));
  EXPECT_EQ(ok_json(run("import_data", import_args("", backup))), "[]");
  EXPECT_EQ(ok_json(run("is_master_password_set")), "true");
  EXPECT_EQ(ok_json(run("lock_app")), "null");
  EXPECT_EQ(ok_json(run("verify_master_password", R"({"password":""})")), "true");
  EXPECT_EQ(ok_json(run("get_groups")), "[]");
}

}  // namespace
}  // namespace pavix
