// Another local account must hold nothing that the owner's commands wait for. A child process
// drops to another uid, opens the data folder while it is still 0755 (as a folder made by hand
// or by a restore tool is) and takes every lock it can reach, keeping them while the owner works.
// Runs as root only, which alone can become another account.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "command_test_support.h"
#include "commands/app_state.h"

namespace pavix {
namespace {

namespace fs = std::filesystem;
using testing_support::dispatch;
using testing_support::ok_json;

constexpr uid_t kOtherAccount = 65534;

// The child: every descriptor it can get under the folder, each locked where it can be. Answers
// how many locks it holds through the pipe, then waits to be killed.
[[noreturn]] void hold_what_can_be_reached(const fs::path& dir, int ready) {
  if (::setgid(kOtherAccount) != 0 || ::setuid(kOtherAccount) != 0) {
    ::_exit(2);
  }
  char held = 0;
  for (const char* name :
       {"", ".lock", "auth.json", "data.enc", "settings.json", "auth.next.json"}) {
    const fs::path path = name[0] == '\0' ? dir : dir / name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ++held;
    }
  }
  (void)!::write(ready, &held, 1);
  for (;;) {
    ::pause();
  }
}

class OtherAccount {
 public:
  explicit OtherAccount(const fs::path& dir) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    child_ = ::fork();
    if (child_ == 0) {
      ::close(fds[0]);
      hold_what_can_be_reached(dir, fds[1]);
    }
    ::close(fds[1]);
    EXPECT_EQ(::read(fds[0], &held_, 1), 1) << "the child gave no answer";
    ::close(fds[0]);
  }
  ~OtherAccount() {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  int held() const {
    return held_;
  }

 private:
  pid_t child_ = -1;
  char held_ = 0;
};

void expect_answer_in_time(AppHandle& app, AppState& state, const char* cmd, const char* args,
                           const char* answer) {
  const auto start = std::chrono::steady_clock::now();
  const testing_support::Answer got = dispatch(app, &state, cmd, args);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(ok_json(got), answer) << cmd;
  EXPECT_LT(took, std::chrono::seconds(1)) << cmd << " waited for the other account";
}

TEST(OtherAccount, HoldsNoLockTheOwnersCommandsWaitFor) {
  if (::geteuid() != 0) {
    std::printf("skipped: only root can run a process as another account\n");
    GTEST_SKIP() << "not root";
  }
  struct Case {
    const char* name;
    bool vault_first;  // set up before the folder is opened to others
  };
  for (const Case& c : {Case{"before the first run", false}, Case{"over a vault", true}}) {
    SCOPED_TRACE(c.name);
    testing_support::TempFolder root;
    fs::permissions(root.root(), fs::perms(0755));
    const fs::path dir = root.root() / "data";
    testing_support::FakeApp app(dir);
    AppState state;
    fs::create_directory(dir);
    if (c.vault_first) {
      ASSERT_EQ(ok_json(dispatch(app, &state, "set_master_password", R"({"password":"pw"})")),
                "null");
      dispatch(app, &state, "lock_app");
    }
    fs::permissions(dir, fs::perms(0755));

    OtherAccount other(dir);
    EXPECT_GE(other.held(), 1) << "the child could not even lock the folder";
    if (!c.vault_first) {
      expect_answer_in_time(app, state, "set_master_password", R"({"password":"pw"})", "null");
      dispatch(app, &state, "lock_app");
    }
    expect_answer_in_time(app, state, "verify_master_password", R"({"password":"pw"})", "true");
    expect_answer_in_time(app, state, "save_groups", R"({"groups":[]})", "null");
    expect_answer_in_time(
        app, state, "save_settings",
        R"({"settings":{"theme":"dark","language":"en","auto_lock_enabled":true,"auto_lock_time":5}})",
        "null");
    expect_answer_in_time(app, state, "change_master_password",
                          R"({"currentPassword":"pw","newPassword":"pw2"})", "null");
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms(077), fs::perms::none);
  }
}

}  // namespace
}  // namespace pavix
