// Under the usual umask 022 the data folder is 0700 and its files 0600: in a new vault, and in one
// made with the older, readable modes once each file is written again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "command_test_support.h"

namespace pavix {
namespace {

using testing_support::ok_json;

// The full settings object that save_settings writes out. make_vault sends it so that
// "settings.json" exists and its mode can be checked next to the other two files.
constexpr const char* kSettings =
    R"({"settings":{"theme":"dark","language":"en","auto_lock_enabled":true,"auto_lock_time":5}})";

class FileModesTest : public testing_support::CommandTest {
 protected:
  void SetUp() override {
    // The umask is fixed at 022 for each test so that the runner's own mask cannot change the
    // result. Under 022 a file created with 0666 would come out 0644, so a 0600 seen here is a
    // mode the code asked for. TearDown puts the earlier mask back.
    previous_mask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(previous_mask_);
  }
  // An empty name means the data folder itself. Masking with 07777 drops the file-type bits and
  // keeps the permission bits plus setuid, setgid and sticky, so the result compares directly with
  // 0700 or 0600.
  mode_t mode(const char* name) const {
    struct stat status {};
    const std::filesystem::path path = name[0] == '\0' ? app.data_dir() : file(name);
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
  }
  void make_vault() {
    ASSERT_EQ(ok_json(run("set_master_password", R"({"password":"pw"})")), "null");
    ASSERT_EQ(ok_json(run("save_settings", kSettings)), "null");
  }

 private:
  mode_t previous_mask_ = 0;
};

TEST_F(FileModesTest, ANewVaultIsPrivate) {
  make_vault();
  EXPECT_EQ(mode(""), 0700u);
  for (const char* name : {"auth.json", "data.enc", "settings.json"}) {
    EXPECT_EQ(mode(name), 0600u) << name;
  }
}

TEST_F(FileModesTest, OlderReadableModesComeDownWhenEachFileIsWritten) {
  make_vault();
  ::chmod(app.data_dir().c_str(), 0755);
  for (const char* name : {"auth.json", "data.enc", "settings.json"}) {
    ::chmod(file(name).c_str(), 0644);
  }
  ASSERT_EQ(mode(""), 0755u);

  struct Case {
    const char* command;
    const char* args;
    const char* writes;
  };
  const Case cases[] = {
      {"save_settings", kSettings, "settings.json"},
      {"save_groups", R"({"groups":[]})", "data.enc"},
      {"change_master_password", R"({"currentPassword":"pw","newPassword":"pw2"})", "auth.json"},
  };
  // Each file is checked at 0644 just before its own command runs, so the only thing that can
  // bring it to 0600 is that command's write. The folder is expected back at 0700 from the first
  // command onward.
  for (const Case& c : cases) {
    ASSERT_EQ(mode(c.writes), 0644u) << c.command;
    ASSERT_EQ(ok_json(run(c.command, c.args)), "null") << c.command;
    EXPECT_EQ(mode(c.writes), 0600u) << c.command;
    EXPECT_EQ(mode(""), 0700u) << c.command;
  }
}

}  // namespace
}  // namespace pavix
