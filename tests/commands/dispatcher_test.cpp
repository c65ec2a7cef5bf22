// The dispatcher's own behaviour: exact name matching, the lookups and arguments taken in the
// table's order, the bridge's rejections before any body runs, and the answer forms.
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include "command_test_support.h"
#include "commands/app_state.h"
#include "commands/bridge_texts.h"
#include "vault/record_json.h"

namespace pavix {
namespace {

using testing_support::Answer;
using testing_support::dispatch;
using testing_support::FakeApp;
using testing_support::rejection_text;
using testing_support::TempFolder;

// Each test gets its own temporary folder, and the data directory is its child "data". The tests
// rely on that directory not existing until some command body creates it, so its absence
// afterwards shows that no body ran.
class DispatcherTest : public ::testing::Test {
 protected:
  TempFolder folder;
  FakeApp app{folder.root() / "data"};
  AppState state;

  // Used after rejected calls as the proof that the dispatcher answered before any command body
  // could touch the disk.
  bool data_dir_exists() const {
    return std::filesystem::exists(app.data_dir());
  }
};

// Each near miss differs from a real command only by case, a leading or trailing space or newline,
// a missing letter, an empty name or a plugin-style name. Each must come back unhandled with zero
// answers, so the call is released rather than rejected.
TEST_F(DispatcherTest, NamesMatchExactlyOrTheCallIsReleasedUnanswered) {
  const char* near_misses[] = {
      "Get_groups", "get_groups ",        " get_groups", "GET_APP_VERSION", "get_group", "lock",
      "",           "plugin:opener|open", "get_groups\n"};
  for (const char* name : near_misses) {
    Answer answer = dispatch(app, &state, name);
    EXPECT_FALSE(answer.handled) << name;
    EXPECT_EQ(answer.answers, 0) << name;
  }
  // None of the near misses reached a body, so the data directory was never created.
  EXPECT_FALSE(data_dir_exists());
}

// Each command here is given a null AppState and an empty object. The answer must be the
// unmanaged-state text, which names both the `state` argument and the command, rather than a
// missing-key error.
TEST_F(DispatcherTest, MissingAppStateIsRefusedBeforeAnyArgumentIsRead) {
  const char* with_state[] = {"set_master_password",
                              "verify_master_password",
                              "change_master_password",
                              "lock_app",
                              "get_groups",
                              "save_groups",
                              "export_data",
                              "import_data"};
  for (const char* name : with_state) {
    // The payload lacks every key: the state lookup must still decide the answer.
    Answer answer = dispatch(app, nullptr, name, "{}");
    // ASSERT rather than EXPECT: an unhandled call has no rejection text, so the checks after it
    // would only add noise.
    ASSERT_TRUE(answer.handled) << name;
    EXPECT_EQ(answer.answers, 1) << name;
    const std::string text = rejection_text(answer);
    EXPECT_EQ(text, bridge_texts::unmanaged_state(name));
    EXPECT_NE(text.find("`state`"), std::string::npos) << text;
    EXPECT_NE(text.find(name), std::string::npos) << text;
  }
  EXPECT_FALSE(data_dir_exists());

  // The commands whose row has no AppState do not need one.
  Answer version = dispatch(app, nullptr, "get_app_version");
  EXPECT_EQ(testing_support::ok_json(version), "\"9.9.9\"");
}

// One expected rejection, always in the form "invalid args `key` for command `command`: reason".
struct ArgumentCase {
  const char* command;
  const char* args;  // JSON text; nullptr for a raw payload
  const char* key;
  // Empty: the bridge's missing-key reason; "raw": the raw-payload reason; else the reader's.
  std::string reason;
};

// The cases for change_master_password show that keys are checked in the table's order. With
// neither key, currentPassword is the one reported; with only currentPassword, it is newPassword.
TEST_F(DispatcherTest, ArgumentFailuresAreRejectedWithTheInvalidArgsFormAndTouchNothing) {
  const ArgumentCase cases[] = {
      {"save_groups", "{}", "groups", ""},
      {"save_groups", R"({"Groups": []})", "groups", ""},
      {"save_groups", R"({"groups": {}})", "groups", "invalid type: map, expected a sequence"},
      {"save_groups", R"({"groups": [{"id": "g"}]})", "groups", "missing field `name`"},
      {"save_groups", nullptr, "groups", "raw"},
      {"set_master_password", R"({"password": 5})", "password",
       "invalid type: integer `5`, expected a string"},
      {"set_master_password", R"({"password": null})", "password",
       "invalid type: null, expected a string"},
      {"set_master_password", R"({"password": ["a"]})", "password",
       "invalid type: sequence, expected a string"},
      {"set_master_password", R"(["secret"])", "password", ""},
      {"set_master_password", R"("secret")", "password", ""},
      {"set_master_password", nullptr, "password", "raw"},
      {"verify_master_password", R"({"password": true})", "password",
       "invalid type: boolean `true`, expected a string"},
      {"change_master_password", "{}", "currentPassword", ""},
      {"change_master_password", R"({"newPassword": "n"})", "currentPassword", ""},
      {"change_master_password", R"({"currentPassword": "c"})", "newPassword", ""},
      {"change_master_password", R"({"currentPassword": "c", "newPassword": 1.5})", "newPassword",
       "invalid type: floating point `1.5`, expected a string"},
      {"export_data", R"({"password": "p"})", "exportPassword", ""},
      {"import_data", R"({"rawContent": "{}"})", "importPassword", ""},
      {"import_data", R"({"importPassword": "p"})", "rawContent", ""},
      {"import_data", R"({"importPassword": "p", "rawContent": {}})", "rawContent",
       "invalid type: map, expected a string"},
      {"save_settings", "{}", "settings", ""},
      {"save_settings", R"({"settings": {"theme": "dark"}})", "settings",
       "missing field `language`"},
      {"save_settings",
       R"({"settings": {"theme": "t", "language": "l", "auto_lock_enabled": true, "auto_lock_time": -1}})",
       "settings", "invalid value: integer `-1`, expected u32"},
      {"save_settings", nullptr, "settings", "raw"},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + (c.args ? c.args : "<raw>"));
    // A null args becomes a raw payload whose text would be a valid save_groups body. The
    // rejection must still be the raw-payload reason, so raw payloads are refused whatever they
    // contain.
    CommandPayload payload = c.args ? CommandPayload(testing_support::parse(c.args))
                                    : CommandPayload(RawPayload{R"({"groups": []})"});
    Answer answer = dispatch(app, &state, c.command, std::move(payload));
    ASSERT_TRUE(answer.handled);
    EXPECT_EQ(answer.answers, 1);
    std::string reason = c.reason;
    // An empty reason stands for the bridge's missing-key text and "raw" for its raw-payload text.
    // Any other reason is the JSON reader's message, compared verbatim.
    if (reason.empty()) {
      reason = bridge_texts::missing_key(c.command, c.key);
    } else if (reason == "raw") {
      reason = bridge_texts::kRawPayload;
    }
    EXPECT_EQ(rejection_text(answer), std::string("invalid args `") + c.key + "` for command `" +
                                          c.command + "`: " + reason);
    // No body ran: no body could have failed to create the data directory.
    EXPECT_FALSE(data_dir_exists());
  }
}

// lock_app answers null for an arbitrary object and for raw bytes that are not valid UTF-8.
// get_settings on a raw payload answers the settings of a folder where nothing was saved, so
// neither command reads its payload.
TEST_F(DispatcherTest, CommandsWithoutArgumentsNeverLookAtThePayload) {
  Answer lock = dispatch(app, &state, "lock_app", R"({"anything": [1, {"deep": null}]})");
  EXPECT_EQ(testing_support::ok_json(lock), "null");
  Answer raw_lock = dispatch(app, &state, "lock_app", CommandPayload(RawPayload{"\xFF\x00"}));
  EXPECT_EQ(testing_support::ok_json(raw_lock), "null");
  Answer raw_settings = dispatch(app, &state, "get_settings", CommandPayload(RawPayload{"x"}));
  EXPECT_EQ(testing_support::ok_json(raw_settings),
            R"({"theme":"system","language":"ja","auto_lock_enabled":true,"auto_lock_time":5})");
  Answer version = dispatch(app, &state, "get_app_version", "[1, 2]");
  EXPECT_EQ(testing_support::ok_json(version), "\"9.9.9\"");
}

// The host still counts one restart attempt when it refuses. Its reason comes back as a JSON
// string with the inner quotes escaped.
TEST_F(DispatcherTest, RelaunchIsRejectedWithTheHostsReasonWhenItCannotRestart) {
  app.set_restart_refusal("no \"restart\" here");
  Answer answer = dispatch(app, &state, "relaunch_app");
  EXPECT_EQ(app.restarts(), 1);
  EXPECT_EQ(answer.answers, 1);
  EXPECT_EQ(*answer.err, R"("no \"restart\" here")");
}

// Once the data-directory lookup fails, every listed command is rejected with the same text, which
// wraps the host's reason after a fixed Japanese prefix.
TEST_F(DispatcherTest, AnUnnamedDataDirectoryFailsEveryCommandThatTouchesAFile) {
  app.fail_data_dir("unknown path");
  const std::pair<const char*, const char*> calls[] = {
      {"is_master_password_set", "{}"},
      {"get_settings", "{}"},
      {"save_settings",
       R"({"settings": {"theme": "t", "language": "l", "auto_lock_enabled": false, "auto_lock_time": 0}})"},
      {"set_master_password", R"({"password": "pw"})"},
      {"verify_master_password", R"({"password": "pw"})"},
  };
  for (const auto& [name, args] : calls) {
    EXPECT_EQ(rejection_text(dispatch(app, &state, name, args)),
              "その他のエラー: アプリデータディレクトリの取得に失敗: unknown path")
        << name;
  }
}

// The output is compact JSON: quote and tab are escaped, Japanese text is written as is, and a
// default Group becomes empty strings and empty arrays.
TEST(RespondGroups, WritesTheListCompactOrPassesTheRejectionThrough) {
  Answer answer;
  testing_support::RecordingResponder responder(answer);
  std::vector<Group> groups{{"g\"1", "名前\t", {{"c", "C", true}}, {{"r", {{"c", "v"}}}}}, {}};
  respond_groups(responder, groups);
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(
      *answer.ok,
      R"([{"id":"g\"1","name":"名前\t","columns":[{"id":"c","name":"C","isPassword":true}],)"
      R"("rows":[{"id":"r","cells":{"c":"v"}}]},{"id":"","name":"","columns":[],"rows":[]}])");

  Answer rejected;
  testing_support::RecordingResponder second(rejected);
  // A rejection passes through to err unchanged, and ok stays empty.
  respond_groups(second, std::unexpected(std::string(R"("boom")")));
  EXPECT_EQ(rejected.err, R"("boom")");
  EXPECT_FALSE(rejected.ok);
}

}  // namespace
}  // namespace pavix
