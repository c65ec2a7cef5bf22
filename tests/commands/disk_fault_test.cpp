// Every disk call of every command that writes, failed in turn with EIO and with ENOSPC. After
// each failure the answer must tell the truth: an error leaves the previous password, content
// and session key in force, a success the new ones. The same session must go on saving, an
// unlock in a fresh state must open what it saved, and the next successful call must leave no
// temporary or staged file behind.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <ostream>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "commands/app_error.h"
#include "disk_fault_support.h"
#include "failing_disk_calls.h"

namespace pavix::testing_support {
namespace {

namespace fs = std::filesystem;

struct Call {
  std::string cmd;
  std::string args;
  const char* ok_answer = nullptr;  // what a success answers, where it is not content
};

struct Scenario {
  const char* name;
  fs::path Templates::*start;
  bool unlocked_before;
  std::function<Call()> call;  // made when the case runs: a backup is made only then
  VaultState before;
  VaultState after;
  // The call that must then succeed and clean up: given whether the faulted call succeeded.
  // nullopt: nothing further to call (the state leaves none to run).
  std::function<std::optional<Call>(bool succeeded)> next;
};

std::optional<Call> again(const Call& call) {
  return call;
}

std::optional<Call> again(const std::function<Call()>& call) {
  return call();
}

void PrintTo(const Scenario& s, std::ostream* out) {
  *out << s.name;
}

std::vector<Scenario> scenarios() {
  const Call save{"save_groups", groups_args(kGroups1), "null"};
  const Call settings{"save_settings", settings_args(kSettings1), "null"};
  const Call set{"set_master_password", password_args(kNew), "null"};
  const Call change{"change_master_password", change_args(kOld, kNew), "null"};
  const Call change_again{"change_master_password", change_args(kNew, kNew), "null"};
  const std::function<Call()> import = [] {
    return Call{"import_data", import_args(templates().backup)};
  };
  const Call unlock_old{"verify_master_password", password_args(kOld), "true"};
  const Call unlock_new{"verify_master_password", password_args(kNew), "true"};
  const Call get{"get_groups", "{}"};
  const Call export_call{"export_data", R"({"exportPassword":"x"})"};
  const VaultState vault0{kOld, kGroups0, kNew, kSettings0};
  const VaultState first_start{};
  std::vector<Scenario> list;
  list.push_back(Scenario{"save_groups", &Templates::vault, true, [=] { return save; }, vault0, {kOld, kGroups1, kNew},
       [=](bool) { return again(save); }});
  list.push_back(Scenario{"save_settings", &Templates::vault, true, [=] { return settings; }, vault0, {kOld, kGroups0, kNew, kSettings1},
       [=](bool) { return again(settings); }});
  list.push_back(Scenario{"set_master_password", &Templates::empty, false, [=] { return set; }, first_start, {kNew, seed_groups()},
       [=](bool ok) { return ok ? std::nullopt : again(set); }});
  list.push_back(Scenario{"change_master_password", &Templates::vault, true, [=] { return change; }, vault0, {kNew, kGroups0, kOld},
       [=](bool ok) {
         return ok ? again(change_again) : again(change);
       }});
  list.push_back(Scenario{"change_master_password without data.enc", &Templates::no_vault, true, [=] { return change; },
       {kOld, seed_groups(), kNew}, {kNew, seed_groups(), kOld},
       [=](bool ok) {
         return ok ? again(change_again) : again(change);
       }});
  list.push_back(Scenario{"import_data on first start", &Templates::empty, false, import, first_start,
       {kBackup, kGroups1}, [=](bool ok) { return ok ? std::nullopt : again(import); }});
  list.push_back(Scenario{"import_data into the unlocked vault", &Templates::vault, true, import, vault0,
       {kOld, kGroups1, kNew}, [=](bool) { return again(import); }});
  list.push_back(Scenario{"verify_master_password without data.enc", &Templates::no_vault, false, [=] { return unlock_old; },
       {kOld, seed_groups(), kNew}, {kOld, seed_groups(), kNew},
       [=](bool) { return again(unlock_old); }});
  list.push_back(Scenario{"verify_master_password after an interrupted change", &Templates::interrupted, false,
       [=] { return unlock_new; }, {kNew, kGroups0, kOld}, {kNew, kGroups0, kOld},
       [=](bool) { return again(unlock_new); }});
  list.push_back(Scenario{"get_groups without data.enc", &Templates::no_vault, true, [=] { return get; }, {kOld, seed_groups(), kNew},
       {kOld, seed_groups(), kNew}, [=](bool) { return again(get); }});
  list.push_back(Scenario{"export_data without data.enc", &Templates::no_vault, true, [=] { return export_call; },
       {kOld, seed_groups(), kNew}, {kOld, seed_groups(), kNew},
       [=](bool) { return again(export_call); }});
  return list;
}

struct RunCount {
  int runs = 0;
  int failed_answers = 0;
};

// One run: the call with its nth disk call failing. False once the call made fewer calls.
bool run_with_fault(const Scenario& s, int error, int nth, RunCount& count) {
  CaseFolder made(templates().*s.start, s.unlocked_before);
  const fs::path& dir = made.dir;
  FakeApp& app = made.app;
  AppState& state = made.state;

  arm_disk_fault(dir, nth, error);
  const Call call = s.call();
  const Answer answer = dispatch(app, &state, call.cmd, call.args);
  const DiskFaultReport report = disarm_disk_fault();
  if (report.failed.empty()) {
    EXPECT_TRUE(answer.ok) << "without a fault: " << answer.err.value_or("");
    return false;
  }
  SCOPED_TRACE(report.failed);
  ++count.runs;
  const bool succeeded = answer.ok.has_value();
  if (succeeded && call.ok_answer != nullptr) {
    EXPECT_EQ(*answer.ok, call.ok_answer);
  }
  if (!succeeded) {
    ++count.failed_answers;
    EXPECT_EQ(rejection_text(answer), AppError::io_from_errno(error).display_text());
  }
  const VaultState& expected = succeeded ? s.after : s.before;
  const bool unlocked = succeeded || s.unlocked_before;

  // The session's key opens what is on disk, or the session is still locked.
  if (unlocked) {
    expect_same_groups(ok_json(dispatch(app, &state, "get_groups")), expected.groups);
  } else {
    EXPECT_EQ(rejection_text(dispatch(app, &state, "get_groups")), kSessionInvalid);
  }
  expect_fresh_state(dir, expected);

  // The same session goes on saving, and a fresh unlock opens what it saved.
  if (unlocked) {
    EXPECT_EQ(ok_json(dispatch(app, &state, "save_groups", groups_args(kGroups2))), "null");
    VaultState saved = expected;
    saved.groups = kGroups2;
    expect_fresh_state(dir, saved);
  }

  if (auto next = s.next(succeeded)) {
    const Answer cleanup = dispatch(app, &state, next->cmd, next->args);
    EXPECT_EQ(cleanup.ok.value_or(cleanup.err.value_or("")), next->ok_answer ? next->ok_answer : cleanup.ok.value_or("(rejected)")) << next->cmd;
  }
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  return true;
}

class DiskFault : public ::testing::TestWithParam<Scenario> {};

TEST_P(DiskFault, EveryFailedCallLeavesAnAnswerThatTellsTheTruth) {
  const Scenario& s = GetParam();
  for (const int error : {EIO, ENOSPC}) {
    RunCount count;
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(s.name) + ", " + AppError::io_from_errno(error).detail() +
                   ", disk call " + std::to_string(nth));
      if (!run_with_fault(s, error, nth, count)) {
        break;
      }
      if (::testing::Test::HasFatalFailure()) {
        return;
      }
    }
    EXPECT_GT(count.runs, 0) << "no disk call was seen";
    std::printf("%s, %s: %d runs, %d answered an error\n", s.name,
                AppError::io_from_errno(error).detail().c_str(), count.runs, count.failed_answers);
  }
}

INSTANTIATE_TEST_SUITE_P(WritingCommands, DiskFault, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           return test_name_of(info.param.name);
                         });

}  // namespace
}  // namespace pavix::testing_support
