// Resolving and creating the data directory, and the "auth.json" presence test.
#include "vault/data_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "vault/file_io.h"
#include "vault/xdg_data_dir.h"
#include "vault_test_support.h"

namespace pavix {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::TempDir;
using testing::write_bytes;

// Traces the resolution rule. An absolute XDG data home, with or without a trailing slash, is
// joined with the app name. An unset, empty or relative one falls back to home plus .local/share.
// With no usable absolute home, whether unset, empty or relative, the result is the "unknown path"
// error. For example, ("relative/data", "/home/u") ignores the relative value and gives
// /home/u/.local/share/dev.pavix.vault.
TEST(XdgDataDir, ResolutionRule) {
  struct Case {
    const char* xdg_data_home;
    const char* home;
    const char* expected;  // nullptr: the "unknown path" failure
  };
  const Case cases[] = {
      {"/xdg/data", "/home/u", "/xdg/data/dev.pavix.vault"},
      {"/xdg/data/", "/home/u", "/xdg/data/dev.pavix.vault"},
      {nullptr, "/home/u", "/home/u/.local/share/dev.pavix.vault"},
      {"", "/home/u", "/home/u/.local/share/dev.pavix.vault"},
      {"relative/data", "/home/u", "/home/u/.local/share/dev.pavix.vault"},
      {nullptr, nullptr, nullptr},
      {"relative", "", nullptr},
      {nullptr, "home/u", nullptr},
  };
  for (const auto& c : cases) {
    auto dir = resolve_xdg_data_dir("dev.pavix.vault", c.xdg_data_home, c.home);
    std::string label = std::string(c.xdg_data_home ? c.xdg_data_home : "(unset)") + " | " +
                        (c.home ? c.home : "(unset)");
    if (c.expected == nullptr) {
      ASSERT_FALSE(dir) << label;
      EXPECT_EQ(dir.error(), "unknown path") << label;
      continue;
    }
    ASSERT_TRUE(dir) << label;
    // Comparing the lexically normal form lets the trailing-slash case, "/xdg/data/", match the
    // expected path without a doubled separator.
    EXPECT_EQ(dir->lexically_normal(), fs::path(c.expected)) << label;
  }
}

TEST(EnsureAppDataDir, CreatesTheFolderWithItsParents) {
  TempDir scratch;
  const fs::path dir = scratch.path() / "share" / "deep" / "dev.pavix.vault";
  // The mask is swapped only around the call and restored before any assertion can return early,
  // so a failing check cannot leak 027 into later tests.
  mode_t previous = ::umask(027);
  auto made = ensure_app_data_dir(FakeApp(dir));
  ::umask(previous);
  ASSERT_TRUE(made) << made.error().display_text();
  EXPECT_EQ(*made, dir);
  struct stat status {};
  ASSERT_EQ(::stat(dir.c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  // Private whatever the mask allows; the parents it makes too.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  // The intermediate share folder is checked as well: parents the call creates also end at 0700,
  // not only the last folder.
  ASSERT_EQ(::stat((scratch.path() / "share").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// is_password_set goes through the data-directory step, so after remove_all it answers false and
// the folder exists again.
TEST(EnsureAppDataDir, ADeletedFolderIsMadeAgainAndHasNoPassword) {
  TempDir scratch;
  FakeApp app(scratch.path() / "vault");
  ASSERT_TRUE(ensure_app_data_dir(app));
  write_bytes(scratch.path() / "vault" / "auth.json", "{}");
  EXPECT_EQ(is_password_set(app).value(), true);

  fs::remove_all(scratch.path() / "vault");
  EXPECT_EQ(is_password_set(app).value(), false);
  EXPECT_TRUE(fs::is_directory(scratch.path() / "vault"));
}

// A regular file at the data-dir path is not replaced. The path is still returned and no password
// counts as set. The failure shows only when a write goes below it, as ENOTDIR.
TEST(EnsureAppDataDir, ARegularFileInItsPlaceIsLeftAlone) {
  TempDir scratch;
  const fs::path dir = scratch.path() / "dev.pavix.vault";
  write_bytes(dir, "not a folder");
  FakeApp app(dir);

  EXPECT_EQ(ensure_app_data_dir(app).value(), dir);
  EXPECT_EQ(is_password_set(app).value(), false);
  EXPECT_TRUE(fs::is_regular_file(dir));
  auto written = write_file_atomic(dir / kSettingsFileName, "{}");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), AppError::io("Not a directory (os error 20)"));
}

// The shell failure gets a fixed prefix in front of the detail "unknown path", and is_password_set
// returns that same error. A creation blocked by a regular file in the parent chain comes back as
// a plain Io error.
TEST(EnsureAppDataDir, FailuresOfTheShellAndOfCreation) {
  auto no_home = FakeApp::without_directory("unknown path");
  auto resolved = ensure_app_data_dir(no_home);
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().display_text(),
            "その他のエラー: アプリデータディレクトリの取得に失敗: unknown path");
  auto password_set = is_password_set(no_home);
  ASSERT_FALSE(password_set);
  EXPECT_EQ(password_set.error(), resolved.error());

  TempDir scratch;
  write_bytes(scratch.path() / "file", "");
  auto created = ensure_app_data_dir(FakeApp(scratch.path() / "file" / "vault"));
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), AppError::io("Not a directory (os error 20)"));
}

// Only presence matters: a folder named like the auth file counts as a set password, since nothing
// in it is read.
TEST(IsPasswordSet, AnyReadableStatusCountsAsSet) {
  TempDir scratch;
  FakeApp app(scratch.path());
  EXPECT_EQ(is_password_set(app).value(), false);
  fs::create_directory(scratch.path() / kAuthFileName);
  EXPECT_EQ(is_password_set(app).value(), true);
}

TEST(IsPasswordSet, AnUnreadableAuthFileStillCountsForAnUnprivilegedUser) {
  TempDir scratch;
  const fs::path base = scratch.path();
  // Without privileges, chmod 0 really blocks reading. answer is the lambda's failure text, empty
  // when every check passed, or starts with "SKIP: " when such a run cannot be made.
  std::string answer = testing::run_unprivileged(base, [&]() {
    testing::ChildChecks checks;
    write_bytes(base / kAuthFileName, "{}");
    ::chmod((base / kAuthFileName).c_str(), 0);
    auto set = is_password_set(FakeApp(base));
    checks.expect(set.has_value() && *set, "an unreadable auth.json is a set password");
    return checks.failures();
  });
  if (answer.starts_with("SKIP: ")) {
    GTEST_SKIP() << answer;
  }
  EXPECT_EQ(answer, "");
}

}  // namespace
}  // namespace pavix
