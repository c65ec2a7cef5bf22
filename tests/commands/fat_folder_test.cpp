// A data folder on FAT or exFAT: no rename that refuses to replace, no hard links, only a plain
// rename. Every command must work there as elsewhere, and a first start that fails must leave
// the folder looking as it did before, there and elsewhere.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "disk_fault_support.h"
#include "failing_disk_calls.h"
#include "vault/file_io.h"

namespace pavix::testing_support {
namespace {

namespace fs = std::filesystem;

// "placed", "refused" or the error's text.
std::string placement(const fs::path& target, std::string_view bytes) {
  auto placed = write_new_file_atomic(target, bytes);
  if (!placed) {
    return placed.error().detail();
  }
  return *placed ? "placed" : "refused";
}

class FatFolder : public ::testing::Test {
 protected:
  TempFolder scratch;
  fs::path dir = scratch.root() / "data";

  void SetUp() override {
    fs::create_directories(dir);
    act_as_fat_folder(dir);
  }
  void TearDown() override {
    act_as_fat_folder({});
  }
};

TEST_F(FatFolder, EveryCommandWorksAndAFreshStartOpensWhatItLeft) {
  {
    FakeApp app(dir);
    AppState state;
    ASSERT_EQ(ok_json(dispatch(app, &state, "set_master_password", password_args(kOld))), "null");
    EXPECT_EQ(ok_json(dispatch(app, &state, "save_groups", groups_args(kGroups0))), "null");
    EXPECT_EQ(ok_json(dispatch(app, &state, "save_settings", settings_args(kSettings1))), "null");
    ASSERT_EQ(ok_json(dispatch(app, &state, "change_master_password", change_args(kOld, kNew))),
              "null");
    EXPECT_EQ(ok_json(dispatch(app, &state, "save_groups", groups_args(kGroups2))), "null");
    // A restore into the unlocked vault keeps the new password.
    expect_same_groups(
        ok_json(dispatch(app, &state, "import_data", import_args(templates().backup))), kGroups1);
  }
  expect_fresh_state(dir, {kNew, kGroups1, kOld, kSettings1});
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

TEST_F(FatFolder, AFirstStartRestoreMakesTheBackupsPasswordTheMasterPassword) {
  {
    FakeApp app(dir);
    AppState state;
    expect_same_groups(
        ok_json(dispatch(app, &state, "import_data", import_args(templates().backup))), kGroups1);
    EXPECT_EQ(ok_json(dispatch(app, &state, "save_groups", groups_args(kGroups2))), "null");
  }
  expect_fresh_state(dir, {kBackup, kGroups2, kOld});
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// The look before the plain rename must still refuse whatever stands at the target, a link that
// leads nowhere included.
TEST_F(FatFolder, APlacementThatNeverReplacesStillNeverReplaces) {
  const fs::path target = dir / "auth.json";
  ASSERT_EQ(placement(target, "first"), "placed");
  EXPECT_EQ(placement(target, "second"), "refused");
  EXPECT_EQ(read_file(target), "first");
  fs::remove(target);
  fs::create_symlink(dir / "nowhere", target);
  EXPECT_EQ(placement(target, "third"), "refused");
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

struct FirstStart {
  const char* name;
  bool fat;
  bool restore;
};

void PrintTo(const FirstStart& c, std::ostream* out) {
  *out << c.name;
}

class FailedFirstStart : public ::testing::TestWithParam<FirstStart> {};

// Each disk call of a first start failed in turn: an answer of failure leaves no vault, settings
// or temporary file, so the next start shows the set-up screen again; an answer of success
// leaves a vault that the password opens.
TEST_P(FailedFirstStart, LeavesNothingBehind) {
  const FirstStart& c = GetParam();
  int failures = 0;
  for (int fail_at = 1;; ++fail_at) {
    SCOPED_TRACE("call " + std::to_string(fail_at));
    TempFolder scratch;
    const fs::path dir = scratch.root() / "data";
    fs::create_directories(dir);
    act_as_fat_folder(c.fat ? dir : fs::path());
    FakeApp app(dir);
    AppState state;
    arm_disk_fault(dir, fail_at, EIO);
    const Answer answer =
        c.restore ? dispatch(app, &state, "import_data", import_args(templates().backup))
                  : dispatch(app, &state, "set_master_password", password_args(kOld));
    const DiskFaultReport report = disarm_disk_fault();
    act_as_fat_folder({});
    if (report.failed.empty()) {
      break;
    }
    SCOPED_TRACE(report.failed);
    if (answer.err) {
      ++failures;
      EXPECT_EQ(snapshot(dir), (std::map<std::string, std::string>{}));
      expect_fresh_state(dir, {});
      continue;
    }
    expect_fresh_state(dir, {c.restore ? kBackup : kOld, c.restore ? kGroups1 : seed_groups()});
  }
  EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Folders, FailedFirstStart,
                         ::testing::Values(FirstStart{"set_up", false, false},
                                           FirstStart{"restore", false, true},
                                           FirstStart{"set_up_on_fat", true, false},
                                           FirstStart{"restore_on_fat", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pavix::testing_support
