// Every status read (stat, lstat, fstat, ...) of the data folder's paths in every command that
// touches a vault file, failed in turn with EIO, ENOMEM and EACCES, the unlocks after a password
// change killed at each of its renames included. A status that cannot be read proves nothing
// about the file, so after each failure:
// - the answer is the truth: the fault-free answer, or exactly the Io error; never "not set",
//   "wrong password", the defaults or the seed vault in place of what is there;
// - an error, and a success of a command that only reads, leaves every file byte for byte;
// - a fresh unlock without faults opens exactly what the answers say, with exactly one of the
//   two passwords;
// - the same call, made again without faults, answers as it should.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "commands/app_error.h"
#include "commands/error_texts.h"
#include "disk_fault_support.h"
#include "failing_disk_calls.h"
#include "vault/record_json.h"
#include "vault/sealed_record.h"

namespace pavix::testing_support {
namespace {

namespace fs = std::filesystem;

// Checks one answer against the truth.
using AnswerCheck = std::function<void(const Answer&)>;

AnswerCheck answers_json(const std::string& expected) {
  return [expected](const Answer& answer) { EXPECT_EQ(parse(ok_json(answer)), parse(expected)); };
}

AnswerCheck answers_groups(const std::string& groups) {
  return [groups](const Answer& answer) { expect_same_groups(ok_json(answer), groups); };
}

AnswerCheck refuses_with(const std::string& text) {
  return [text](const Answer& answer) { EXPECT_EQ(rejection_text(answer), text); };
}

// A backup that the export password opens, holding the groups.
AnswerCheck exports_groups(const char* export_password, const std::string& groups) {
  return [=](const Answer& answer) {
    const json::Value text = parse(ok_json(answer));
    ASSERT_TRUE(text.is_string());
    auto payload = parse_payload(text.as_string());
    ASSERT_TRUE(payload);
    auto plaintext = decrypt_with_password(*payload, export_password);
    ASSERT_TRUE(plaintext);
    auto package = export_package_from_slice(*plaintext);
    ASSERT_TRUE(package);
    EXPECT_EQ(package->groups, *groups_from_slice(groups));
  };
}

struct Scenario {
  const char* name;
  std::filesystem::path Templates::*start;
  bool unlocked_before;
  std::string cmd;
  std::function<std::string()> args;  // made when the case runs: a backup is made only then
  AnswerCheck truth;
  // A success that only reads leaves every file as it was.
  bool only_reads;
  VaultState before;
  VaultState after;  // where the call succeeds
  // What the same call answers when made again after a success; unset: the truth again.
  AnswerCheck again_after_success;
};

// Whether a successful answer leaves the session unlocked.
bool unlocks(const std::string& cmd, const std::string& answer) {
  return cmd == "set_master_password" || cmd == "change_master_password" ||
         cmd == "import_data" || (cmd == "verify_master_password" && answer == "true");
}

void PrintTo(const Scenario& s, std::ostream* out) {
  *out << s.name;
}

std::function<std::string()> fixed(std::string args) {
  return [args] { return args; };
}

std::vector<Scenario> scenarios() {
  const VaultState vault0{kOld, kGroups0, kNew, kSettings0};
  const VaultState no_vault{kOld, seed_groups(), kNew, kSettings0};
  const VaultState first_start{};
  const VaultState changed{kNew, kGroups0, kOld, kSettings0};
  const std::string defaults = settings_to_pretty_json(AppSettings{});
  const std::string already_set = AppError::other(texts::kPasswordAlreadySet).display_text();
  const std::string mismatch = AppError::password_mismatch().display_text();
  const auto import = [] { return import_args(templates().backup); };
  const auto unlock = [](const char* password) { return fixed(password_args(password)); };
  const AnswerCheck is_true = answers_json("true");
  const AnswerCheck is_false = answers_json("false");
  const AnswerCheck is_null = answers_json("null");
  // clang-format off: one case a few lines, as the table reads best.
  return {
      {"is_master_password_set on a set vault", &Templates::vault, false, "is_master_password_set",
       fixed("{}"), is_true, true, vault0, vault0},
      {"is_master_password_set on a first start", &Templates::empty, false,
       "is_master_password_set", fixed("{}"), is_false, true, first_start, first_start},
      {"get_settings", &Templates::vault, false, "get_settings", fixed("{}"),
       answers_json(kSettings0), true, vault0, vault0},
      {"get_settings without settings.json", &Templates::empty, false, "get_settings", fixed("{}"),
       answers_json(defaults), true, first_start, first_start},
      {"verify_master_password", &Templates::vault, false, "verify_master_password", unlock(kOld),
       is_true, true, vault0, vault0},
      {"verify_master_password with a wrong password", &Templates::vault, false,
       "verify_master_password", unlock(kNew), is_false, true, vault0, vault0},
      {"verify_master_password without data.enc", &Templates::no_vault, false,
       "verify_master_password", unlock(kOld), is_true, false, no_vault, no_vault},
      {"verify_master_password after a change killed before staging",
       &Templates::killed_before_staging, false, "verify_master_password", unlock(kOld), is_true,
       false, vault0, vault0},
      {"verify_master_password with the new password after a change killed before staging",
       &Templates::killed_before_staging, false, "verify_master_password", unlock(kNew), is_false,
       true, vault0, vault0},
      {"verify_master_password after a change killed before re-sealing",
       &Templates::killed_before_vault, false, "verify_master_password", unlock(kOld), is_true,
       false, vault0, vault0},
      {"verify_master_password with the new password after a change killed before re-sealing",
       &Templates::killed_before_vault, false, "verify_master_password", unlock(kNew), is_false,
       true, vault0, vault0},
      {"verify_master_password after a change killed before its verifier",
       &Templates::interrupted, false, "verify_master_password", unlock(kNew), is_true, false,
       changed, changed},
      {"verify_master_password with the old password after a change killed before its verifier",
       &Templates::interrupted, false, "verify_master_password", unlock(kOld), is_false, true,
       changed, changed},
      {"get_groups", &Templates::vault, true, "get_groups", fixed("{}"), answers_groups(kGroups0),
       true, vault0, vault0},
      {"get_groups without data.enc", &Templates::no_vault, true, "get_groups", fixed("{}"),
       answers_groups(seed_groups()), false, no_vault, no_vault},
      {"export_data", &Templates::vault, true, "export_data", fixed(R"({"exportPassword":"x"})"),
       exports_groups("x", kGroups0), true, vault0, vault0},
      {"export_data without data.enc", &Templates::no_vault, true, "export_data",
       fixed(R"({"exportPassword":"x"})"), exports_groups("x", seed_groups()), false, no_vault,
       no_vault},
      {"set_master_password on a first start", &Templates::empty, false, "set_master_password",
       unlock(kNew), is_null, false, first_start, {kNew, seed_groups(), kOld},
       refuses_with(already_set)},
      {"set_master_password over a set vault", &Templates::vault, false, "set_master_password",
       unlock(kNew), refuses_with(already_set), true, vault0, vault0},
      {"change_master_password", &Templates::vault, true, "change_master_password",
       fixed(change_args(kOld, kNew)), is_null, false, vault0, changed, refuses_with(mismatch)},
      {"change_master_password without data.enc", &Templates::no_vault, true,
       "change_master_password", fixed(change_args(kOld, kNew)), is_null, false, no_vault,
       {kNew, seed_groups(), kOld, kSettings0}, refuses_with(mismatch)},
      {"save_groups", &Templates::vault, true, "save_groups", fixed(groups_args(kGroups1)), is_null,
       false, vault0, {kOld, kGroups1, kNew, kSettings0}},
      {"save_settings", &Templates::vault, false, "save_settings", fixed(settings_args(kSettings1)),
       is_null, false, vault0, {kOld, kGroups0, kNew, kSettings1}},
      {"import_data on a first start", &Templates::empty, false, "import_data", import,
       answers_groups(kGroups1), false, first_start, {kBackup, kGroups1, kOld}},
      {"import_data into the unlocked vault", &Templates::vault, true, "import_data", import,
       answers_groups(kGroups1), false, vault0, {kOld, kGroups1, kNew, kSettings0}},
  };
  // clang-format on
}

// One run: the call with its nth status read failing. False once the call made fewer.
bool run_with_fault(const Scenario& s, int error, int nth, int& runs) {
  CaseFolder made(templates().*s.start, s.unlocked_before);
  const auto files_before = snapshot(made.dir);
  const std::string args = s.args();

  arm_disk_fault(made.dir, nth, error, FaultedCalls::Status);
  const Answer answer = dispatch(made.app, &made.state, s.cmd, args);
  const DiskFaultReport report = disarm_disk_fault();
  if (report.failed.empty()) {
    s.truth(answer);
    return false;
  }
  SCOPED_TRACE(report.failed);
  ++runs;
  const std::string io_error = AppError::io_from_errno(error).display_text();
  const bool failed = answer.err && rejection_text(answer) == io_error;
  if (!failed) {
    s.truth(answer);
  }
  const bool succeeded = answer.ok.has_value();
  if (failed || !succeeded || s.only_reads) {
    EXPECT_EQ(snapshot(made.dir), files_before) << "files changed";
  }
  const VaultState& expected = succeeded ? s.after : s.before;

  // The session's key still opens what is on disk, or the session is still locked.
  if (s.unlocked_before || (succeeded && unlocks(s.cmd, *answer.ok))) {
    expect_same_groups(ok_json(dispatch(made.app, &made.state, "get_groups")), expected.groups);
  } else {
    EXPECT_EQ(rejection_text(dispatch(made.app, &made.state, "get_groups")), kSessionInvalid);
  }
  expect_fresh_state(made.dir, expected);
  // The same call without faults.
  const Answer again = dispatch(made.app, &made.state, s.cmd, args);
  (succeeded && s.again_after_success ? s.again_after_success : s.truth)(again);
  return true;
}

class StatusFault : public ::testing::TestWithParam<Scenario> {};

TEST_P(StatusFault, EveryFailedStatusReadLeavesAnAnswerThatTellsTheTruth) {
  const Scenario& s = GetParam();
  for (const int error : {EIO, ENOMEM, EACCES}) {
    int runs = 0;
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(s.name) + ", " + AppError::io_from_errno(error).detail() +
                   ", status read " + std::to_string(nth));
      if (!run_with_fault(s, error, nth, runs) || ::testing::Test::HasFatalFailure()) {
        break;
      }
    }
    EXPECT_GT(runs, 0) << "no status read was seen";
    std::printf("%s, %s: %d runs\n", s.name, AppError::io_from_errno(error).detail().c_str(), runs);
  }
}

INSTANTIATE_TEST_SUITE_P(VaultCommands, StatusFault, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           return test_name_of(info.param.name);
                         });

}  // namespace
}  // namespace pavix::testing_support
