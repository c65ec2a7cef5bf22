// An unlock only reads: where a disk that turned read-only (or a folder without write access)
// refuses the rename that settles an interrupted change, or the removal of what a change left,
// the password that opens the vault still unlocks it and the other stays refused. The next
// unlock that can write settles the change.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "disk_fault_support.h"
#include "failing_disk_calls.h"

namespace pavix::testing_support {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  fs::path Templates::*start;
  const char* failing;  // the call refused on every try
  const char* password;
  const char* refused;
};

TEST(ReadOnlyDisk, AnUnlockThatCannotSettleAChangeStillOpensTheVault) {
  const Case cases[] = {
      {"promoting the staged verifier", &Templates::interrupted, "rename", kNew, kOld},
      {"dropping a change that never took effect", &Templates::killed_before_vault, "unlink", kOld,
       kNew},
  };
  for (const Case& c : cases) {
    for (const int error : {EROFS, EACCES}) {
      SCOPED_TRACE(std::string(c.name) + ", errno " + std::to_string(error));
      CaseFolder made(templates().*c.start, false);
      const fs::path staged = made.dir / "auth.next.json";

      fail_every_call_named(made.dir, c.failing, error);
      const Answer unlock =
          dispatch(made.app, &made.state, "verify_master_password", password_args(c.password));
      const Answer groups = dispatch(made.app, &made.state, "get_groups");
      AppState other;
      const Answer refused =
          dispatch(made.app, &other, "verify_master_password", password_args(c.refused));
      const DiskFaultReport report = disarm_disk_fault();

      EXPECT_NE(report.failed.find("auth.next"), std::string::npos) << report.failed;
      EXPECT_EQ(ok_json(unlock), "true");
      expect_same_groups(ok_json(groups), kGroups0);
      EXPECT_EQ(ok_json(refused), "false");
      EXPECT_TRUE(fs::exists(staged)) << "settled without a write";

      AppState next;
      EXPECT_EQ(
          ok_json(dispatch(made.app, &next, "verify_master_password", password_args(c.password))),
          "true");
      EXPECT_FALSE(fs::exists(staged)) << "the next unlock did not settle the change";
      expect_fresh_state(made.dir, VaultState{c.password, kGroups0, c.refused});
    }
  }
}

// A change needs the promotion first: staged over the verifier in force, it could leave a vault
// that no verifier opens.
TEST(ReadOnlyDisk, AChangeWaitsForThePromotionItCannotMake) {
  CaseFolder made(templates().interrupted, false);
  fail_every_call_named(made.dir, "rename", EROFS);
  const Answer change =
      dispatch(made.app, &made.state, "change_master_password", change_args(kNew, "third"));
  (void)disarm_disk_fault();
  EXPECT_EQ(rejection_text(change), "I/Oエラー: Read-only file system (os error 30)");
  expect_fresh_state(made.dir, VaultState{kNew, kGroups0, kOld});
}

}  // namespace
}  // namespace pavix::testing_support
