// Two or three command drivers on one data folder at the same time, as two windows of one account
// whose runtime folders differ: every race between a password change, unlocks, saves, restores
// and first starts must leave a vault that the password the answers imply opens, holding what a
// save that answered success wrote. The only error a race may answer is SessionInvalid.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <set>
#include <string>
#include <thread>

#include "two_processes_support.h"
#include "vault/folder_lock.h"

namespace pavix::two_processes {
namespace {

// The two orders that locked the owner out or lost a save, taken one step at a time: a save
// under a key that another process's change replaced, and a save over another process's save.
// Each ends the session instead; the password now in force opens what the other process left.
TEST_F(TwoProcesses, ASaveOverAStateThisProcessHasNotSeenEndsTheSession) {
  set_up_vault("pw", "start");
  InvokeProcess a(xdg.root());
  InvokeProcess b(xdg.root());
  ASSERT_EQ(a.request(verify("pw")), kTrue);
  ASSERT_EQ(b.request(verify("pw")), kTrue);
  ASSERT_EQ(b.request(save("b's save")), kOk);
  EXPECT_EQ(a.request(save("a over b")), kSessionInvalidAnswer);
  // The session has ended: the next save is refused at once, as after a lock.
  EXPECT_EQ(a.request(save("a again")), kSessionInvalidAnswer);
  ASSERT_EQ(a.request(verify("pw")), kTrue);
  EXPECT_EQ(vault_name(a.request(R"({"cmd":"get_groups"})")), "b's save");
  ASSERT_EQ(a.request(save("a after reading")), kOk);

  ASSERT_EQ(b.request(change("pw", "pw2")), kOk);
  EXPECT_EQ(a.request(save("under the old key")), kSessionInvalidAnswer);
  EXPECT_EQ(a.request(import("backup", backup_of("restored", "backup"))), kSessionInvalidAnswer);
  EXPECT_EQ(a.request(verify("pw")), kFalse);
  ASSERT_EQ(a.request(verify("pw2")), kTrue);
  EXPECT_EQ(vault_name(a.request(R"({"cmd":"get_groups"})")), "a after reading");
  expect_fresh_start("pw2", {"a after reading"}, {"under the old key", "restored"});
}

// While one process changes the password of a large vault, another unlocks with the old one and
// saves: whatever the moment, the unlock never drops the change's staged verifier, and a save
// under the old key never seals the vault away from the new password.
TEST_F(TwoProcesses, AnUnlockAndASaveDuringAChangeOfALargeVault) {
  set_up_vault("pw0", "large", 4000);
  double change_s = 0;
  {
    InvokeProcess driver(xdg.root());
    const auto started = Clock::now();
    ASSERT_EQ(driver.request(change("pw0", "pw1")), kOk);
    change_s = std::chrono::duration<double>(Clock::now() - started).count();
    ASSERT_EQ(driver.request(change("pw1", "pw0")), kOk);
  }
  constexpr int kOffsets = 8;
  int rounds = 0;
  int saves_refused = 0;
  for (int offset = 0; offset < kOffsets; ++offset) {
    SCOPED_TRACE("offset " + std::to_string(offset));
    const std::string from = "pw" + std::to_string(offset);
    const std::string to = "pw" + std::to_string(offset + 1);
    const std::string marker = "saved-" + std::to_string(offset);
    Log changer;
    Log unlocker;
    InvokeProcess a(xdg.root());
    InvokeProcess b(xdg.root());
    race({[&] {
            const std::string answer = b.request(change(from, to));
            (answer == kOk ? changer.successes : changer.errors).push_back(answer);
          },
          [&] {
            std::this_thread::sleep_for(
                std::chrono::duration<double>(change_s * offset / (kOffsets - 1)));
            if (!unlock(a, {from, to}, unlocker)) {
              unlocker.errors.push_back("neither password unlocks");
              return;
            }
            const std::string answer = a.request(save(marker));
            if (answer == kOk) {
              unlocker.successes.push_back(marker);
            } else {
              unlocker.failures.push_back(marker);
              unlocker.errors.push_back(answer);
            }
          }});
    expect_only_session_invalid(changer);
    expect_only_session_invalid(unlocker);
    ASSERT_EQ(changer.successes.size(), 1u) << "the change was refused";
    saves_refused += static_cast<int>(unlocker.failures.size());
    // The change's re-seal carries a save made before it; a save after it under the old key is
    // refused.
    expect_fresh_start(to, unlocker.successes.empty() ? std::set<std::string>{"large"}
                                                      : set_of(unlocker.successes),
                       set_of(unlocker.failures));
    {
      // Each round starts from the large vault again, under the round's new password.
      InvokeProcess reset(xdg.root());
      ASSERT_EQ(reset.request(verify(to)), kTrue);
      ASSERT_EQ(reset.request(save("large", 4000)), kOk);
    }
    ++rounds;
  }
  std::cout << "[ race     ] unlock and save during a change: " << rounds << " offsets over "
            << change_s << " s, " << saves_refused
            << " saves refused with SessionInvalid, 0 lock-outs\n";
}

// One process saves again and again while another changes the password: the change reads the
// latest save under the lock, and every save after it under the old key is refused, so the vault
// ends with the last save that answered success.
TEST_F(TwoProcesses, ASaveLoopDuringAChange) {
  set_up_vault("p0", "start");
  constexpr int kRounds = 3;
  int refused = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string from = "p" + std::to_string(round);
    const std::string to = "p" + std::to_string(round + 1);
    Log saver;
    Log changer;
    InvokeProcess a(xdg.root());
    InvokeProcess b(xdg.root());
    ASSERT_TRUE(unlock(a, {from}, saver));
    std::atomic<bool> changed = false;
    race({[&] {
            // Saves go on until a few have followed the change.
            for (int chunk = 0; chunk < 100; ++chunk) {
              const bool after_change = changed;
              save_loop(a, "r" + std::to_string(round) + "-" + std::to_string(chunk), 5,
                        {from, to}, saver);
              if (after_change) {
                break;
              }
            }
          },
          [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10 * round));
            const std::string answer = b.request(change(from, to));
            (answer == kOk ? changer.successes : changer.errors).push_back(answer);
            changed = true;
          }});
    expect_only_session_invalid(saver);
    expect_only_session_invalid(changer);
    ASSERT_EQ(changer.successes.size(), 1u);
    ASSERT_FALSE(saver.successes.empty());
    refused += static_cast<int>(saver.failures.size());
    expect_fresh_start(to, {saver.successes.back()}, set_of(saver.failures));
  }
  std::cout << "[ race     ] a save loop during a change: " << kRounds << " rounds, " << refused
            << " saves refused with SessionInvalid, 0 lock-outs, 0 lost\n";
}

TEST_F(TwoProcesses, TwoSaveLoops) {
  set_up_vault("pw", "start");
  constexpr int kRounds = 3;
  int refused = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Log one;
    Log two;
    InvokeProcess a(xdg.root());
    InvokeProcess b(xdg.root());
    ASSERT_TRUE(unlock(a, {"pw"}, one));
    ASSERT_TRUE(unlock(b, {"pw"}, two));
    race({[&] { save_loop(a, "a" + std::to_string(round), 30, {"pw"}, one); },
          [&] { save_loop(b, "b" + std::to_string(round), 30, {"pw"}, two); }});
    expect_only_session_invalid(one);
    expect_only_session_invalid(two);
    refused += static_cast<int>(one.failures.size() + two.failures.size());
    expect_fresh_start("pw", last_of(one, two), set_of(one.failures, two.failures));
  }
  std::cout << "[ race     ] two save loops: " << kRounds << " rounds, " << refused
            << " saves refused with SessionInvalid, 0 lost\n";
}

// Settings need no session: every save of both loops succeeds, and the file holds the last of
// one of them.
TEST_F(TwoProcesses, TwoSettingsSaveLoops) {
  set_up_vault("pw", "start");
  InvokeProcess a(xdg.root());
  InvokeProcess b(xdg.root());
  constexpr uint32_t kSaves = 60;
  Log one;
  Log two;
  auto loop = [&](InvokeProcess& driver, uint32_t base, Log& log) {
    for (uint32_t i = 0; i < kSaves; ++i) {
      const std::string answer = driver.request(save_settings(base + i));
      (answer == kOk ? log.successes : log.errors).push_back(std::to_string(base + i));
    }
  };
  race({[&] { loop(a, 1000, one); }, [&] { loop(b, 2000, two); }});
  EXPECT_TRUE(one.errors.empty()) << one.errors.size() << " refused";
  EXPECT_TRUE(two.errors.empty()) << two.errors.size() << " refused";
  InvokeProcess fresh(xdg.root());
  const std::string settings = fresh.request(R"({"cmd":"get_settings"})");
  auto holds_minutes = [&](uint32_t minutes) {
    return settings.find(R"("auto_lock_time":)" + std::to_string(minutes)) != std::string::npos;
  };
  EXPECT_TRUE(holds_minutes(1000 + kSaves - 1) || holds_minutes(2000 + kSaves - 1)) << settings;
  std::cout << "[ race     ] two settings save loops: " << 2 * kSaves << " saves, all answered null\n";
  for (const auto& entry : fs::directory_iterator(testing_support::driver_data_dir(xdg.root()))) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

// A restore into the unlocked vault while another process saves: a restore over a save it has
// not seen is refused like a save, and the vault ends with the last write that answered success.
TEST_F(TwoProcesses, ARestoreDuringASaveLoop) {
  set_up_vault("pw", "start");
  constexpr int kRounds = 3;
  int restores = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string restored = "restored-" + std::to_string(round);
    const std::string backup = backup_of(restored, "backup");
    Log saver;
    Log restorer;
    InvokeProcess a(xdg.root());
    InvokeProcess b(xdg.root());
    ASSERT_TRUE(unlock(a, {"pw"}, saver));
    ASSERT_TRUE(unlock(b, {"pw"}, restorer));
    race({[&] { save_loop(a, "s" + std::to_string(round), 30, {"pw"}, saver); },
          [&] {
            for (int attempt = 0; attempt < 5; ++attempt) {
              std::this_thread::sleep_for(std::chrono::milliseconds(5));
              const std::string answer = b.request(import("backup", backup));
              if (answer.starts_with(R"({"ok":)")) {
                restorer.successes.push_back(restored);
                return;
              }
              restorer.errors.push_back(answer);
              if (!unlock(b, {"pw"}, restorer)) {
                return;
              }
            }
            restorer.failures.push_back(restored);
          }});
    expect_only_session_invalid(saver);
    expect_only_session_invalid(restorer);
    std::set<std::string> refused = set_of(saver.failures);
    if (restorer.successes.empty()) {
      refused.insert(restored);
    }
    expect_fresh_start("pw", last_of(saver, restorer), refused);
    restores += static_cast<int>(restorer.successes.size());
  }
  std::cout << "[ race     ] a restore during a save loop: " << kRounds << " rounds, " << restores
            << " restores took effect, the rest refused with SessionInvalid, 0 lost\n";
}

// Three first starts at once, a set-up and two restores: one sets the master password; a set-up
// after it answers that one is set, a restore after it finds the vault locked; the winner's
// password opens what the winner wrote.
TEST_F(TwoProcesses, AFirstStartRacingFirstStartRestores) {
  const std::string backup = backup_of("restored", "restore password");
  constexpr int kRounds = 4;
  int restores_won = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove_all(testing_support::driver_data_dir(xdg.root()));
    InvokeProcess setter(xdg.root());
    InvokeProcess first(xdg.root());
    InvokeProcess second(xdg.root());
    std::string set_answer;
    std::string restore_answers[2];
    // A restore opens its backup before it looks at the folder; the set-up starts later and later,
    // so that each kind wins some rounds.
    race({[&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(40 * round));
            set_answer =
                setter.request(R"({"cmd":"set_master_password","args":{"password":"set"}})");
          },
          [&] { restore_answers[0] = first.request(import("restore password", backup)); },
          [&] { restore_answers[1] = second.request(import("restore password", backup)); }});
    int winners = 0;
    std::string password;
    std::string name;
    if (set_answer == kOk) {
      ++winners;
      password = "set";
      name = "seed";
    } else {
      EXPECT_EQ(set_answer, kAlreadySet);
    }
    for (const std::string& answer : restore_answers) {
      if (answer.starts_with(R"({"ok":)")) {
        ++winners;
        password = "restore password";
        name = "restored";
      } else {
        EXPECT_EQ(answer, kSessionInvalidAnswer);
      }
    }
    ASSERT_EQ(winners, 1);
    restores_won += name == "restored" ? 1 : 0;
    InvokeProcess fresh(xdg.root());
    ASSERT_EQ(fresh.request(verify(password)), kTrue) << "locked out";
    const std::string groups = fresh.request(R"({"cmd":"get_groups"})");
    if (name == "restored") {
      EXPECT_EQ(vault_name(groups), name);
    } else {
      EXPECT_TRUE(groups.starts_with(R"({"ok":[)")) << groups;
    }
  }
  std::cout << "[ race     ] a first start and two first-start restores: " << kRounds
            << " rounds, a restore won " << restores_won << ", one winner each, 0 lock-outs\n";
}

// A lock that another process keeps is waited for no longer than the deadline: the save answers
// the Io error and writes nothing, and once the lock is free the same save succeeds.
TEST_F(TwoProcesses, ALockHeldElsewhereEndsInTheIoErrorAndThenFrees) {
  set_up_vault("pw", "start");
  const fs::path dir = testing_support::driver_data_dir(xdg.root());
  InvokeProcess a(xdg.root());
  InvokeProcess b(xdg.root());
  ASSERT_EQ(a.request(verify("pw")), kTrue);
  const auto before = testing_support::snapshot(dir);
  const int held = ::open((dir / kLockFolderName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const std::string busy =
      R"x({"err":"I/Oエラー: Resource temporarily unavailable (os error 11)"})x";
  std::string saved;
  std::string settings;
  const auto started = Clock::now();
  race({[&] { saved = a.request(save("while held")); },
        [&] { settings = b.request(save_settings(7)); }});
  const double waited = std::chrono::duration<double>(Clock::now() - started).count();
  EXPECT_EQ(saved, busy);
  EXPECT_EQ(settings, busy);
  // The deadline is the behaviour under test, not a speed: it must neither give up at once nor
  // wait without end.
  EXPECT_GE(waited, 9.0);
  EXPECT_LT(waited, 60.0);
  EXPECT_EQ(testing_support::snapshot(dir), before);
  ::close(held);
  EXPECT_EQ(a.request(save("after")), kOk);
  EXPECT_EQ(b.request(save_settings(8)), kOk);
  expect_fresh_start("pw", {"after"}, {"while held"});
}

}  // namespace
}  // namespace pavix::two_processes
