// A vault file that is a link whose target is missing (a folder on a drive not mounted yet):
// something is at the path, so every command that meets it answers the Io error, and none writes
// through the link or over it. Taken for a missing file, it sent the owner to the set-up screen,
// and set-up put a new vault in the place of the link. "settings.json" alone is read as missing:
// the defaults cost the owner nothing, while the loading view kept the owner from the vault.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_test_support.h"
#include "commands/app_state.h"

namespace pavix {
namespace {

namespace fs = std::filesystem;
using testing_support::import_args;
using testing_support::ok_json;
using testing_support::rejection_text;
using testing_support::snapshot;

constexpr const char* kNoEntry = "I/Oエラー: No such file or directory (os error 2)";
constexpr const char* kSettings =
    R"({"settings":{"theme":"dark","language":"en","auto_lock_enabled":true,"auto_lock_time":5}})";

struct Call {
  const char* name;
  std::string args;
};

struct Case {
  const char* name;
  const char* linked;         // the file that becomes the link
  bool first_start;           // nothing but the link in the folder
  bool unlocked;              // the session is unlocked before the link appears
  std::vector<Call> meeting;  // the commands that meet the link, each answering kNoEntry
};

class DanglingLinkTest : public testing_support::CommandTest {
 protected:
  std::string backup() {
    testing_support::TempFolder other;
    testing_support::FakeApp other_app(other.root() / "data");
    AppState other_state;
    EXPECT_EQ(ok_json(testing_support::dispatch(other_app, &other_state, "set_master_password",
                                                R"({"password":"b"})")),
              "null");
    return testing_support::parse(
               ok_json(testing_support::dispatch(other_app, &other_state, "export_data",
                                                 R"({"exportPassword":"b"})")))
        .as_string();
  }
};

TEST_F(DanglingLinkTest, EveryCommandThatMeetsItAnswersTheIoErrorAndLeavesTheLink) {
  const std::string restore = import_args("b", backup());
  const Call verify{"verify_master_password", R"({"password":"pw"})"};
  const Call change{"change_master_password", R"({"currentPassword":"pw","newPassword":"pw2"})"};
  const Call set{"set_master_password", R"({"password":"pw3"})"};
  const Call import{"import_data", restore};
  const std::vector<Case> cases = {
      {"auth.json on a first start", "auth.json", true, false, {set, import, verify}},
      {"auth.json beside the vault", "auth.json", false, false, {verify, change, set, import}},
      {"data.enc", "data.enc", false, false, {verify, change}},
      {"data.enc while unlocked",
       "data.enc",
       false,
       true,
       {{"get_groups", "{}"},
        {"save_groups", R"({"groups":[]})"},
        {"export_data", R"({"exportPassword":"e"})"},
        import,
        change}},
      {"the staged verifier", "auth.next.json", false, false, {verify, change}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(app.data_dir());
    run("lock_app");
    if (!c.first_start) {
      ASSERT_EQ(ok_json(run("set_master_password", R"({"password":"pw"})")), "null");
      ASSERT_EQ(ok_json(run("save_settings", kSettings)), "null");
      if (!c.unlocked) {
        run("lock_app");
      }
    } else {
      fs::create_directories(app.data_dir());
    }
    const fs::path link = file(c.linked);
    const fs::path target = folder.root() / "unmounted" / c.linked;
    fs::remove(link);
    fs::create_symlink(target, link);
    const auto before = snapshot(app.data_dir());

    EXPECT_EQ(rejection_text(run("is_master_password_set")), kNoEntry);
    for (const Call& call : c.meeting) {
      EXPECT_EQ(rejection_text(run(call.name, call.args)), kNoEntry) << call.name;
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), target);
    EXPECT_FALSE(fs::exists(folder.root() / "unmounted"));
    EXPECT_EQ(snapshot(app.data_dir()), before) << "a file was written";
    for (const auto& entry : fs::directory_iterator(app.data_dir())) {
      EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
  }
}

TEST_F(DanglingLinkTest, SettingsBehindALinkLeadingNowhereAreTheDefaultsAndAreNeverWritten) {
  const std::string defaults =
      R"({"theme":"system","language":"ja","auto_lock_enabled":true,"auto_lock_time":5})";
  struct SettingsCase {
    const char* name;
    bool vault;  // a master password and its vault beside the link
  };
  for (const SettingsCase& c : {SettingsCase{"a first start", false}, {"beside the vault", true}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(app.data_dir());
    run("lock_app");
    fs::create_directories(app.data_dir());
    if (c.vault) {
      ASSERT_EQ(ok_json(run("set_master_password", R"({"password":"pw"})")), "null");
      run("lock_app");
    }
    const fs::path link = file("settings.json");
    const fs::path target = folder.root() / "unmounted" / "settings.json";
    fs::create_symlink(target, link);
    const auto before = snapshot(app.data_dir());

    EXPECT_EQ(ok_json(run("is_master_password_set")), c.vault ? "true" : "false");
    EXPECT_EQ(testing_support::parse(ok_json(run("get_settings"))),
              testing_support::parse(defaults));
    EXPECT_EQ(rejection_text(run("save_settings", kSettings)), kNoEntry);
    if (c.vault) {
      EXPECT_EQ(ok_json(run("verify_master_password", R"({"password":"pw"})")), "true");
    }
    EXPECT_EQ(fs::read_symlink(link), target);
    EXPECT_FALSE(fs::exists(folder.root() / "unmounted"));
    EXPECT_EQ(snapshot(app.data_dir()), before) << "a file was written";
    EXPECT_FALSE(fs::exists(file("settings.tmp")));
  }
}

}  // namespace
}  // namespace pavix
