// The vault data, settings and application commands: first start, the session requirement of
// the vault commands, and settings read as stored, defaulted or refused.
#include <gtest/gtest.h>

#include "command_test_support.h"
#include "commands/app_state.h"
#include "commands/dispatcher.h"
#include "vault/record_json.h"
#include "vault/seed_vault.h"

namespace pavix {
namespace {

using testing_support::dispatch;
using testing_support::ok_json;
using testing_support::read_file;
using testing_support::rejection_text;
using testing_support::snapshot;
using testing_support::write_file;

using testing_support::kSessionInvalid;
// The settings answer when no settings.json exists. Its key order (theme, language,
// auto_lock_enabled, auto_lock_time) is the order every settings answer in this file uses.
constexpr const char* kDefaults =
    R"({"theme":"system","language":"ja","auto_lock_enabled":true,"auto_lock_time":5})";

using VaultCommandsTest = testing_support::CommandTest;

TEST_F(VaultCommandsTest, FirstStartCreatesTheDirectoryAndOnlyAnswersDefaults) {
  // The first command creates the data directory, yet neither this read nor get_settings writes a
  // file, as the empty snapshot checks.
  EXPECT_EQ(ok_json(run("is_master_password_set")), "false");
  EXPECT_TRUE(std::filesystem::is_directory(app.data_dir()));
  EXPECT_EQ(ok_json(run("get_settings")), kDefaults);
  EXPECT_TRUE(snapshot(app.data_dir()).empty());

  // A directory removed while running comes back with the next command.
  std::filesystem::remove_all(app.data_dir());
  EXPECT_EQ(ok_json(run("is_master_password_set")), "false");
  EXPECT_TRUE(std::filesystem::is_directory(app.data_dir()));
}

TEST_F(VaultCommandsTest, VaultCommandsNeedTheSessionAndWriteNothingWithoutIt) {
  // Each vault command is refused with the session-invalid text before any disk work, so the data
  // directory is not even created, unlike the first-start reads.
  for (const char* locked_call : {"get_groups", "save_groups"}) {
    EXPECT_EQ(rejection_text(run(locked_call, R"({"groups":[]})")), kSessionInvalid) << locked_call;
  }
  EXPECT_FALSE(std::filesystem::exists(app.data_dir()));
  // lock_app answers null without a session, also when called twice in a row.
  EXPECT_EQ(ok_json(run("lock_app")), "null");
  EXPECT_EQ(ok_json(run("lock_app")), "null");
}

TEST_F(VaultCommandsTest, SavedGroupsReadBackAndAMissingVaultFileBringsTheSeed) {
  ASSERT_EQ(ok_json(run("set_master_password", R"({"password":"pw"})")), "null");
  // The group name holds a tab and escaped quotes to check that escaping survives the round trip.
  // The column gives no isPassword, which the next check shows is read as false.
  const std::string groups_json =
      R"([{"id":"g","name":"タブ\t\"引用\"","columns":[{"id":"c","name":"n"}],"rows":[{"id":"r","cells":{"c":"v"}}]}])";
  ASSERT_EQ(ok_json(run("save_groups", std::string(R"({"groups":)") + groups_json + "}")), "null");
  std::vector<Group> expected = *groups_from_slice(groups_json);
  EXPECT_FALSE(expected[0].columns[0].is_password);
  EXPECT_EQ(*groups_from_slice(ok_json(run("get_groups"))), expected);

  // An empty list is an empty vault, not a reason to bring the seed back.
  ASSERT_EQ(ok_json(run("save_groups", R"({"groups":[]})")), "null");
  EXPECT_EQ(ok_json(run("get_groups")), "[]");
  // A finished save leaves no data.tmp behind.
  EXPECT_FALSE(std::filesystem::exists(file("data.tmp")));

  // With data.enc removed, get_groups answers default_groups() and writes them back as a new
  // data.enc.
  std::filesystem::remove(file("data.enc"));
  EXPECT_EQ(*groups_from_slice(ok_json(run("get_groups"))), default_groups());
  EXPECT_TRUE(std::filesystem::exists(file("data.enc")));

  // After lock_app the save is refused, and the snapshot shows that no file changed.
  ASSERT_EQ(ok_json(run("lock_app")), "null");
  const auto files = snapshot(app.data_dir());
  EXPECT_EQ(rejection_text(run("save_groups", R"({"groups":[]})")), kSessionInvalid);
  EXPECT_EQ(snapshot(app.data_dir()), files);
}

TEST_F(VaultCommandsTest, SaveSettingsWritesThePrettyRecordWhileLocked) {
  // auto_lock_time is the largest uint32_t value and "extra" is an unknown key. The record written
  // drops the key, keeps the value exactly, and lists the keys in the fixed order rather than the
  // order given.
  const char* args =
      R"({"settings":{"language":"en","theme":"dark","auto_lock_enabled":false,"auto_lock_time":4294967295,"extra":1}})";
  EXPECT_EQ(ok_json(run("save_settings", args)), "null");
  EXPECT_EQ(read_file(file("settings.json")),
            "{\n  \"theme\": \"dark\",\n  \"language\": \"en\",\n  \"auto_lock_enabled\": false,\n"
            "  \"auto_lock_time\": 4294967295\n}");
  // No settings.tmp remains after the write.
  EXPECT_FALSE(std::filesystem::exists(file("settings.tmp")));
  EXPECT_EQ(
      ok_json(run("get_settings")),
      R"({"theme":"dark","language":"en","auto_lock_enabled":false,"auto_lock_time":4294967295})");
}

TEST_F(VaultCommandsTest, StoredSettingsAreReadAsTheyAreOrRefusedUnchanged) {
  std::filesystem::create_directories(app.data_dir());
  struct Case {
    std::string content;
    std::string answer;  // the ok JSON, or the rejection text when it starts with no brace
  };
  const std::string parse_failed =
      "データフォーマットが無効です: 設定ファイルの解析に失敗しました: ";
  // An array of four values is read by position, and unknown nested keys are ignored. Bad text, an
  // empty file, bytes before the brace and trailing characters each give the parse error with its
  // position. Invalid UTF-8 inside a string gives an I/O error instead.
  const Case cases[] = {
      {R"(["light","en",false,0])",
       R"({"theme":"light","language":"en","auto_lock_enabled":false,"auto_lock_time":0})"},
      {"{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":1,\"x\":{"
       "}}\n",
       R"({"theme":"t","language":"l","auto_lock_enabled":true,"auto_lock_time":1})"},
      {"x", parse_failed + "expected value at line 1 column 1"},
      {"", parse_failed + "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{}", parse_failed + "expected value at line 1 column 1"},
      {"{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":1}}",
       parse_failed + "trailing characters at line 1 column 73"},
      {"{\"theme\":\"\xFF\"}", "I/Oエラー: stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    write_file(file("settings.json"), c.content);
    auto answer = run("get_settings");
    if (c.answer.starts_with("{")) {
      EXPECT_EQ(ok_json(answer), c.answer);
    } else {
      EXPECT_EQ(rejection_text(answer), c.answer);
    }
    // Whether the read is answered or refused, get_settings leaves the file byte for byte as
    // written.
    EXPECT_EQ(read_file(file("settings.json")), c.content);
  }
}

}  // namespace
}  // namespace pavix
