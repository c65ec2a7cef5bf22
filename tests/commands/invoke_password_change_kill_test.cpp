// A password change killed with SIGKILL at random moments: the command driver changes the
// password again and again, and after every kill the password from before the change or the new
// one must open the whole vault through verify_master_password and get_groups, as after a restart.
// Every other kill, a second driver unlocks the same folder meanwhile, as a second window would.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <thread>

#include "command_test_support.h"
#include "invoke_process.h"
#include "vault/record_json.h"

namespace pavix {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing_support::dispatch;
using testing_support::InvokeProcess;
using testing_support::ok_json;

constexpr int kKills = 200;
// More than a child can finish before it is killed.
constexpr int kQueuedChanges = 6;
constexpr int kRecalibrateEvery = 20;

constexpr const char* kVault =
    R"({"groups":[{"id":"g1","name":"Mail","columns":[{"id":"c1","name":"Site"},)"
    R"({"id":"c2","name":"Secret","isPassword":true}],"rows":[{"id":"r1","cells":)"
    R"({"c1":"example.org","c2":"s3cret"}},{"id":"r2","cells":{"c1":"ünïcödé 鍵"}}]},)"
    R"({"id":"g2","name":"Empty","columns":[],"rows":[]}]})";

std::string password(uint64_t n) {
  return "password " + std::to_string(n);
}

std::string change_request(uint64_t from) {
  return R"({"cmd":"change_master_password","args":{"currentPassword":")" + password(from) +
         R"(","newPassword":")" + password(from + 1) + R"("}})";
}

std::string verify_args(uint64_t n) {
  return R"({"password":")" + password(n) + R"("})";
}

// The vault as records: the cells of a row come in no defined order.
std::vector<Group> read_groups(const std::string& answer) {
  auto groups = groups_from_slice(answer);
  EXPECT_TRUE(groups) << answer;
  return groups ? std::move(*groups) : std::vector<Group>{};
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(PasswordChangeKill, AfterEveryKillTheCurrentOrTheNewPasswordOpensTheWholeVault) {
  testing_support::TempFolder xdg;
  testing_support::FakeApp app(testing_support::driver_data_dir(xdg.root()));
  std::vector<Group> whole_vault;
  {
    AppState state;
    ASSERT_EQ(ok_json(dispatch(app, &state, "set_master_password", verify_args(0))), "null");
    ASSERT_EQ(ok_json(dispatch(app, &state, "save_groups", kVault)), "null");
    whole_vault = read_groups(ok_json(dispatch(app, &state, "get_groups")));
    ASSERT_EQ(whole_vault.size(), 2u);
  }

  // One whole change in a fresh driver, start-up included, sets the range the kills fall in;
  // one unlock gives the cost of a key derivation (it performs two).
  uint64_t current = 0;
  auto time_one_change = [&] {
    InvokeProcess driver(xdg.root());
    const auto started = Clock::now();
    EXPECT_EQ(driver.request(change_request(current)), R"({"ok":null})");
    ++current;
    return seconds_since(started);
  };
  double change_s = std::min(time_one_change(), time_one_change());
  double derivation_s = 0;
  {
    AppState state;
    const auto started = Clock::now();
    ASSERT_EQ(ok_json(dispatch(app, &state, "verify_master_password", verify_args(current))),
              "true");
    derivation_s = seconds_since(started) / 2;
  }

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  // Half the kills anywhere in the first change and just after it; half around its writes,
  // which follow its last key derivation and take a few milliseconds.
  std::uniform_real_distribution<double> anywhere(0, change_s * 1.1);
  std::uniform_real_distribution<double> around_writes(change_s - derivation_s / 2,
                                                       change_s + derivation_s / 4);

  int opened_by_current = 0;
  int opened_by_new = 0;
  int changes_finished = 0;
  int staged_left = 0;
  int unlocks_meanwhile = 0;
  const auto started = Clock::now();
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    // The machine's load drifts during the run; kills timed from a stale measure all land
    // before the writes.
    if (kill > 0 && kill % kRecalibrateEvery == 0) {
      change_s = time_one_change();
      anywhere = std::uniform_real_distribution<double>(0, change_s * 1.1);
      around_writes = std::uniform_real_distribution<double>(change_s - derivation_s / 2,
                                                             change_s + derivation_s / 4);
    }
    {
      InvokeProcess driver(xdg.root());
      for (int i = 0; i < kQueuedChanges; ++i) {
        ASSERT_TRUE(driver.send(change_request(current + i)));
      }
      std::optional<InvokeProcess> unlocker;
      if (kill % 4 < 2) {
        unlocker.emplace(xdg.root());
        ASSERT_TRUE(unlocker->send(R"({"cmd":"verify_master_password","args":)" +
                                   verify_args(current + kill % 2) + "}"));
      }
      const double delay = kill % 2 == 0 ? anywhere(rng) : around_writes(rng);
      std::this_thread::sleep_for(std::chrono::duration<double>(delay));
      for (const std::string& line : driver.kill_and_collect()) {
        ASSERT_EQ(line, R"({"ok":null})");
        ++current;
        ++changes_finished;
      }
      if (unlocker) {
        const std::string answer = unlocker->answer();
        ASSERT_TRUE(answer == R"({"ok":true})" || answer == R"({"ok":false})") << answer;
        ++unlocks_meanwhile;
      }
    }
    staged_left += fs::exists(app.data_dir() / "auth.next.json") ? 1 : 0;

    // As after a restart: a fresh state, the password the user last set first, then the one
    // that was being set when the program died.
    AppState state;
    const std::string before = ok_json(dispatch(app, &state, "verify_master_password",
                                                verify_args(current)));
    if (before == "true") {
      ASSERT_EQ(read_groups(ok_json(dispatch(app, &state, "get_groups"))), whole_vault);
      ++opened_by_current;
      continue;
    }
    ASSERT_EQ(before, "false");
    const std::string after = ok_json(dispatch(app, &state, "verify_master_password",
                                               verify_args(current + 1)));
    ASSERT_EQ(after, "true") << "locked out: neither password opens the vault";
    ASSERT_EQ(read_groups(ok_json(dispatch(app, &state, "get_groups"))), whole_vault);
    ++opened_by_new;
    ++current;
  }
  // The split is reported, not asserted: the window in which only the new password opens lasts
  // a few flushes, and under load 200 random kills can all miss it. The promote from that state
  // is checked directly in the master-password command tests.
  EXPECT_FALSE(fs::exists(app.data_dir() / "auth.next.json"));
  std::cout << "[ kill     ] " << kKills << " kills, 0 lock-outs: the password from before the "
            << "change opened the vault after " << opened_by_current << ", the new one after "
            << opened_by_new << "; " << staged_left << " kills left a staged verifier, "
            << changes_finished << " changes finished between kills, " << unlocks_meanwhile
            << " unlocks by a second driver meanwhile; one change " << change_s
            << " s, one derivation " << derivation_s << " s, " << seconds_since(started)
            << " s in all\n";
}

}  // namespace
}  // namespace pavix
