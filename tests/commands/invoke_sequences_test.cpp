// End to end through pavix-invoke: the sequences users live through, each in a process of its
// own with its own XDG_DATA_HOME, and the inputs that must never lose data.
#include <gtest/gtest.h>

#include <string>

#include "command_test_support.h"
#include "commands/bridge_texts.h"
#include "invoke_process.h"
#include "vault/record_json.h"

namespace pavix {
namespace {

using testing_support::InvokeProcess;
using testing_support::read_file;
using testing_support::snapshot;
using testing_support::TempFolder;
using testing_support::write_file;

using testing_support::kSessionInvalid;
// The whole error text the driver answers when a given current or backup password does not match;
// err_text compares it in full, and both change_master_password and import_data give it.
constexpr const char* kPasswordMismatch = "マスターパスワードが一致しません";

// One answer line, taken apart.
struct Reply {
  // The answer object's one key; it stays empty when the line is not a one-key object, so a later
  // check on kind fails too.
  std::string kind;  // "ok", "err" or "unknown"
  json::Value value;
  std::string value_json;
};

// Parses one answer line and takes its single key and value apart; anything but an object with
// exactly one key records a failure and returns an empty Reply instead of stopping, so the
// caller's own check still reports the line.
Reply reply(const std::string& line) {
  Reply out;
  json::Value parsed = testing_support::parse(line);
  if (!parsed.is_object() || parsed.as_object().size() != 1) {
    ADD_FAILURE() << "not a one-key answer: " << line;
    return out;
  }
  const auto& [key, value] = *parsed.as_object().begin();
  out.kind = key;
  out.value = value;
  out.value_json = json::to_json(value);
  return out;
}

// Returns the text under "err"; when the value is no string it returns the whole line, so a
// comparison against an expected text fails and shows the raw answer.
std::string err_text(const std::string& line) {
  Reply r = reply(line);
  EXPECT_EQ(r.kind, "err") << line;
  return r.value.is_string() ? r.value.as_string() : line;
}

// Decodes an ok answer into records, so a comparison does not depend on the order in which cells
// come out; on any failure it returns an empty list after the failures are recorded.
std::vector<Group> groups_of(const std::string& line) {
  Reply r = reply(line);
  EXPECT_EQ(r.kind, "ok") << line;
  auto groups = groups_from_value(r.value);
  EXPECT_TRUE(groups.has_value()) << line;
  return groups ? *groups : std::vector<Group>{};
}

// Builds one request line, leaving "args" out when none are given: request("lock_app") gives
// {"cmd":"lock_app"}. The command name goes in unescaped, so callers pass only plain names.
std::string request(std::string_view cmd, std::string_view args_json = "") {
  std::string line = R"({"cmd":")" + std::string(cmd) + "\"";
  if (!args_json.empty()) {
    line += ",\"args\":" + std::string(args_json);
  }
  return line + "}";
}

// Used to embed a backup, with its line feeds and quotes, as the rawContent string of an import.
std::string string_json(std::string_view text) {
  std::string out;
  write_json_string(out, text);
  return out;
}

// A non-ASCII group name, an escaped quote inside a password cell and a row with no cells, so each
// round trip also covers string escaping and an empty cell map.
const char* kCustomGroups =
    R"([{"id":"g1","name":"仕事","columns":[{"id":"c1","name":"Site"},{"id":"c2","name":"PW","isPassword":true}],)"
    R"("rows":[{"id":"r1","cells":{"c1":"example.org","c2":"s3cr\"et"}},{"id":"r2","cells":{}}]}])";

// Dereferenced without a check: kCustomGroups is a fixed text that must keep parsing.
std::vector<Group> custom_groups() {
  return *groups_from_slice(kCustomGroups);
}

// A first start that sets the master password and saves the custom groups; false after a refusal.
bool set_with_custom_groups(InvokeProcess& driver, std::string_view password) {
  // The password goes into the JSON unescaped, so callers pass passwords with no quote or
  // backslash.
  std::string args = R"({"password":")" + std::string(password) + "\"}";
  const std::string set = driver.request(request("set_master_password", args));
  EXPECT_EQ(set, R"({"ok":null})");
  const std::string saved =
      driver.request(request("save_groups", std::string(R"({"groups":)") + kCustomGroups + "}"));
  EXPECT_EQ(saved, R"({"ok":null})");
  // True only when both answers are ok, so callers can ASSERT_TRUE and stop before later steps
  // read files that were never written.
  return set == R"({"ok":null})" && saved == R"({"ok":null})";
}

class InvokeTest : public ::testing::Test {
 protected:
  TempFolder xdg;
  // Declared after xdg, so it is initialised from a folder that already exists; swapping the two
  // members would read xdg before it is built.
  std::filesystem::path data_dir = testing_support::driver_data_dir(xdg.root());

  std::filesystem::path file(const char* name) const {
    return data_dir / name;
  }
};

TEST_F(InvokeTest, FirstStartAnswersDefaultsAndWritesNothingButTheDirectory) {
  InvokeProcess driver(xdg.root());
  EXPECT_EQ(driver.request(request("is_master_password_set")), R"({"ok":false})");
  EXPECT_TRUE(std::filesystem::is_directory(data_dir));
  EXPECT_EQ(
      driver.request(request("get_settings")),
      R"({"ok":{"theme":"system","language":"ja","auto_lock_enabled":true,"auto_lock_time":5}})");
  // get_settings answers the defaults without writing them.
  EXPECT_FALSE(std::filesystem::exists(file("settings.json")));
  EXPECT_EQ(driver.request(request("get_groups")),
            R"({"err":")" + std::string(kSessionInvalid) + "\"}");
  EXPECT_EQ(driver.request(request("get_app_version")), R"({"ok":"0.1.6"})");
  EXPECT_EQ(driver.request(request("relaunch_app")), R"({"err":"relaunch needs the application"})");
  EXPECT_EQ(driver.request(request("Get_Groups")), R"({"unknown":"Get_Groups"})");
  // Arguments the command does not use are ignored rather than refused.
  EXPECT_EQ(driver.request(request("lock_app", R"({"extra":[1,2]})")), R"({"ok":null})");
  // The directory exists but holds no file: nothing above writes one.
  EXPECT_TRUE(snapshot(data_dir).empty());
  EXPECT_EQ(driver.finish(), 0);
}

TEST_F(InvokeTest, EveryRequestLineGetsOneAnswerLineEvenWhenMalformed) {
  InvokeProcess driver(xdg.root());
  for (const char* bad :
       {"not json", "[1]", R"({"cmd":5})", R"({"args":{}})", R"({"cmd":"lock_app","raw":5})"}) {
    // Text that is no JSON, a non-object, a cmd that is no string, a missing cmd and a non-string
    // raw all get the same prefix.
    EXPECT_TRUE(err_text(driver.request(bad)).starts_with("bad request: ")) << bad;
  }
  // A blank line is no request; the next answer belongs to the next request.
  EXPECT_EQ(driver.request("\n" + request("lock_app")), R"({"ok":null})");
  // The unknown answer echoes the decoded command name, escaped again as JSON.
  EXPECT_EQ(driver.request(R"({"cmd":"a\"b\u00e9"})"), R"({"unknown":"a\"bé"})");
  // A string under raw, unlike the number 5 above, is accepted, and a command that takes no
  // arguments ignores it.
  EXPECT_EQ(driver.request(R"({"cmd":"get_app_version","raw":"\u0000\u00ff"})"),
            R"({"ok":"0.1.6"})");
}

TEST_F(InvokeTest, SetLockUnlockReadSaveLockAndReopenInANewProcess) {
  {
    InvokeProcess driver(xdg.root());
    EXPECT_EQ(driver.request(request("set_master_password", R"({"password":" pass word "})")),
              R"({"ok":null})");
    EXPECT_EQ(driver.request(request("is_master_password_set")), R"({"ok":true})");
    // Set leaves the vault unlocked with the seed vault in it.
    std::vector<Group> seed = groups_of(driver.request(request("get_groups")));
    // The seed vault is one group, found by its id.
    ASSERT_EQ(seed.size(), 1u);
    EXPECT_EQ(seed[0].id, "default-group");
    EXPECT_EQ(driver.request(request("lock_app")), R"({"ok":null})");
    EXPECT_EQ(err_text(driver.request(request("get_groups"))), kSessionInvalid);
    EXPECT_EQ(err_text(driver.request(request("save_groups", R"({"groups":[]})"))),
              kSessionInvalid);
    // The password is used exactly as given: its spaces are part of it.
    EXPECT_EQ(driver.request(request("verify_master_password", R"({"password":"pass word"})")),
              R"({"ok":false})");
    EXPECT_EQ(err_text(driver.request(request("get_groups"))), kSessionInvalid);
    EXPECT_EQ(driver.request(request("verify_master_password", R"({"password":" pass word "})")),
              R"({"ok":true})");
    EXPECT_EQ(groups_of(driver.request(request("get_groups"))), seed);
    EXPECT_EQ(
        driver.request(request("save_groups", std::string(R"({"groups":)") + kCustomGroups + "}")),
        R"({"ok":null})");
    EXPECT_EQ(groups_of(driver.request(request("get_groups"))), custom_groups());
    EXPECT_EQ(driver.request(request("lock_app")), R"({"ok":null})");
    EXPECT_EQ(err_text(driver.request(request("get_groups"))), kSessionInvalid);
  }
  InvokeProcess again(xdg.root());
  // A new process starts locked even though the vault was unlocked when the last one ended.
  EXPECT_EQ(err_text(again.request(request("get_groups"))), kSessionInvalid);
  EXPECT_EQ(again.request(request("verify_master_password", R"({"password":" pass word "})")),
            R"({"ok":true})");
  EXPECT_EQ(groups_of(again.request(request("get_groups"))), custom_groups());
}

TEST_F(InvokeTest, ChangeWhileUnlockedAndWhileLocked) {
  InvokeProcess driver(xdg.root());
  ASSERT_TRUE(set_with_custom_groups(driver, "first"));
  // Copies of both files, so the refused change below can be shown to write nothing.
  const std::string auth_before = read_file(file("auth.json"));
  const std::string data_before = read_file(file("data.enc"));

  EXPECT_EQ(
      err_text(driver.request(request("change_master_password",
                                      R"({"currentPassword":"wrong","newPassword":"second"})"))),
      kPasswordMismatch);
  EXPECT_EQ(read_file(file("auth.json")), auth_before);
  EXPECT_EQ(read_file(file("data.enc")), data_before);

  EXPECT_EQ(driver.request(request("change_master_password",
                                   R"({"currentPassword":"first","newPassword":"second"})")),
            R"({"ok":null})");
  // A change while unlocked keeps the vault readable without a fresh unlock.
  EXPECT_EQ(groups_of(driver.request(request("get_groups"))), custom_groups());

  EXPECT_EQ(driver.request(request("lock_app")), R"({"ok":null})");
  EXPECT_EQ(driver.request(request("change_master_password",
                                   R"({"currentPassword":"second","newPassword":"third"})")),
            R"({"ok":null})");
  // Change needs no unlocked vault and leaves it unlocked under the new key.
  EXPECT_EQ(groups_of(driver.request(request("get_groups"))), custom_groups());
  EXPECT_EQ(driver.request(request("lock_app")), R"({"ok":null})");
  EXPECT_EQ(driver.request(request("verify_master_password", R"({"password":"second"})")),
            R"({"ok":false})");
  EXPECT_EQ(driver.request(request("verify_master_password", R"({"password":"third"})")),
            R"({"ok":true})");
  EXPECT_EQ(groups_of(driver.request(request("get_groups"))), custom_groups());
}

TEST_F(InvokeTest, ExportThenImportOnAnUnlockedVaultAndAFirstStartRestore) {
  std::string backup;
  {
    InvokeProcess driver(xdg.root());
    ASSERT_TRUE(set_with_custom_groups(driver, "master"));
    Reply exported =
        reply(driver.request(request("export_data", R"({"exportPassword":"backup pw"})")));
    ASSERT_EQ(exported.kind, "ok");
    ASSERT_TRUE(exported.value.is_string());
    backup = exported.value.as_string();
    // The backup text is the pretty record: four keys in order, two-space indent.
    EXPECT_TRUE(backup.starts_with("{\n  \"version\": 1,\n  \"salt\": \"")) << backup;
    EXPECT_TRUE(backup.ends_with("\"\n}")) << backup;

    // Emptying the vault first makes the import's result visibly the backup's groups.
    ASSERT_EQ(driver.request(request("save_groups", R"({"groups":[]})")), R"({"ok":null})");
    const std::string auth_before = read_file(file("auth.json"));
    const std::string import_args =
        R"({"importPassword":"backup pw","rawContent":)" + string_json(backup) + "}";
    EXPECT_EQ(groups_of(driver.request(request("import_data", import_args))), custom_groups());
    EXPECT_EQ(groups_of(driver.request(request("get_groups"))), custom_groups());
    // The backup's password did not replace the master password.
    EXPECT_EQ(read_file(file("auth.json")), auth_before);
    EXPECT_EQ(driver.request(request("lock_app")), R"({"ok":null})");

    // A locked vault refuses the import and nothing is written.
    const auto files_before = snapshot(data_dir);
    EXPECT_EQ(err_text(driver.request(request("import_data", import_args))), kSessionInvalid);
    EXPECT_EQ(snapshot(data_dir), files_before);

    EXPECT_EQ(driver.request(request("verify_master_password", R"({"password":"master"})")),
              R"({"ok":true})");
    EXPECT_EQ(groups_of(driver.request(request("get_groups"))), custom_groups());
  }

  // A folder with no verifier: the restore here is the first start.
  TempFolder fresh;
  InvokeProcess driver(fresh.root());
  const std::filesystem::path fresh_dir = testing_support::driver_data_dir(fresh.root());
  EXPECT_EQ(driver.request(request("is_master_password_set")), R"({"ok":false})");
  EXPECT_EQ(
      err_text(driver.request(request("import_data", R"({"importPassword":"wrong","rawContent":)" +
                                                         string_json(backup) + "}"))),
      kPasswordMismatch);
  // A wrong backup password leaves the fresh folder without a verifier.
  EXPECT_FALSE(std::filesystem::exists(fresh_dir / "auth.json"));
  EXPECT_EQ(groups_of(driver.request(request(
                "import_data",
                R"({"importPassword":"backup pw","rawContent":)" + string_json(backup) + "}"))),
            custom_groups());
  EXPECT_EQ(driver.request(request("is_master_password_set")), R"({"ok":true})");
  EXPECT_EQ(groups_of(driver.request(request("get_groups"))), custom_groups());
  EXPECT_EQ(driver.request(request("lock_app")), R"({"ok":null})");
  // After a first-start restore the master password is the backup's password, not the one it was
  // exported under.
  EXPECT_EQ(driver.request(request("verify_master_password", R"({"password":"master"})")),
            R"({"ok":false})");
  EXPECT_EQ(driver.request(request("verify_master_password", R"({"password":"backup pw"})")),
            R"({"ok":true})");
  EXPECT_EQ(groups_of(driver.request(request("get_groups"))), custom_groups());
}

TEST_F(InvokeTest, ArgumentFailuresAreRejectedBeforeAnyFileIsTouched) {
  struct Case {
    std::string line;
    std::string text;
  };
  // Every save_groups argument error shares this prefix; only the decoder's text after it differs.
  const std::string missing = "invalid args `groups` for command `save_groups`: ";
  const Case cases[] = {
      {request("save_groups"), missing + bridge_texts::missing_key("save_groups", "groups")},
      {request("save_groups", R"({"groups":{}})"),
       missing + "invalid type: map, expected a sequence"},
      {request("set_master_password", R"({"password":12})"),
       "invalid args `password` for command `set_master_password`: invalid type: integer `12`, "
       "expected a string"},
      {request("change_master_password", R"({"newpassword":"x"})"),
       "invalid args `currentPassword` for command `change_master_password`: " +
           bridge_texts::missing_key("change_master_password", "currentPassword")},
      {R"({"cmd":"set_master_password","raw":"password=x"})",
       std::string("invalid args `password` for command `set_master_password`: ") +
           bridge_texts::kRawPayload},
      // Nested far below the records' depth, still within the bridge's limit.
      {request("save_groups",
               R"({"groups":)" + std::string(100, '[') + std::string(100, ']') + "}"),
       missing + "invalid type: sequence, expected a string"},
  };
  InvokeProcess driver(xdg.root());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 120));
    EXPECT_EQ(err_text(driver.request(c.line)), c.text);
    // No request here reaches the step that creates the data directory, which
    // is_master_password_set showed to create it; its absence proves each refusal came first.
    EXPECT_FALSE(std::filesystem::exists(data_dir));
  }
  // Deeper than the bridge accepts: the request itself is refused.
  const std::string too_deep = request(
      "save_groups", R"({"groups":)" + std::string(1000, '[') + std::string(1000, ']') + "}");
  // Only part of the answer is checked: the text reporting the exceeded recursion limit.
  EXPECT_NE(err_text(driver.request(too_deep)).find("recursion limit exceeded"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(data_dir));
}

TEST_F(InvokeTest, DamagedFilesAndBadBackupsGiveTheirErrorsAndLeaveEveryFileAsItWas) {
  InvokeProcess driver(xdg.root());
  ASSERT_TRUE(set_with_custom_groups(driver, "pw"));
  // The vault file's bytes, kept for a wrong-kind import below and for the truncation at the end.
  const std::string vault_text = read_file(file("data.enc"));
  const std::string backup =
      reply(driver.request(request("export_data", R"({"exportPassword":"b"})"))).value.as_string();
  // A valid settings object followed by " x", so parsing fails on the trailing characters after
  // the object.
  write_file(file("settings.json"),
             R"({"theme":"dark","language":"en","auto_lock_enabled":false,"auto_lock_time":9} x)");
  // Taken after the damaged settings were written, so every case below must leave exactly these
  // files.
  const auto before = snapshot(data_dir);

  struct Case {
    std::string line;
    std::string text;
  };
  const std::string invalid_backup =
      "データフォーマットが無効です: 無効なバックアップファイル形式です: ";
  const std::string import_prefix = R"({"importPassword":"b","rawContent":)";
  const Case cases[] = {
      {request("get_settings"),
       "データフォーマットが無効です: 設定ファイルの解析に失敗しました: trailing characters at "
       "line 1 column 79"},
      // A backup cut short inside its salt text.
      {request("import_data", import_prefix + string_json(backup.substr(0, 34)) + "}"),
       invalid_backup + "EOF while parsing a string at line 3 column 16"},
      // The vault file itself is a record of the wrong kind: its plaintext is a bare group list.
      {request("import_data",
               R"({"importPassword":"pw","rawContent":)" + string_json(vault_text) + "}"),
       "データフォーマットが無効です: データの解析に失敗しました: invalid type: map, expected u32 "
       "at line "
       "1 column 1"},
      {request("import_data",
               import_prefix + string_json(std::string(50 * 1024 * 1024, 'A')) + "}"),
       invalid_backup + "expected value at line 1 column 1"},
      {request("import_data", import_prefix + R"("{\"version\":256}")" + "}"),
       invalid_backup + "invalid value: integer `256`, expected u8 at line 1 column 14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 120));
    EXPECT_EQ(err_text(driver.request(c.line)), c.text);
    // Each failure leaves the folder byte for byte as before, the damaged settings included.
    EXPECT_EQ(snapshot(data_dir), before);
  }

  // The vault still reads, then a damaged vault file and verifier give their errors.
  EXPECT_EQ(groups_of(driver.request(request("get_groups"))), custom_groups());
  // The last three bytes cut off, so the vault file ends inside a string.
  write_file(file("data.enc"), vault_text.substr(0, vault_text.size() - 3));
  EXPECT_TRUE(
      err_text(driver.request(request("get_groups")))
          .starts_with(
              "JSONシリアライズ/デシリアライズエラー: EOF while parsing a string at line 5"));
  // An empty verifier file makes the unlock fail with a parse error rather than answer false.
  write_file(file("auth.json"), "");
  EXPECT_EQ(err_text(driver.request(request("verify_master_password", R"({"password":"pw"})"))),
            "JSONシリアライズ/デシリアライズエラー: EOF while parsing a value at line 1 column 0");
  // Neither failed read rewrites the damaged files: both stay as they were written.
  EXPECT_EQ(read_file(file("auth.json")), "");
  EXPECT_EQ(read_file(file("data.enc")), vault_text.substr(0, vault_text.size() - 3));
}

}  // namespace
}  // namespace pavix
