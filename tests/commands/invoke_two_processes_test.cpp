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
#include <functional>
#include <iostream>
#include <latch>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "command_test_support.h"
#include "invoke_process.h"
#include "vault/folder_lock.h"
#include "vault/json/json_writer.h"

namespace pavix {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing_support::InvokeProcess;
using testing_support::TempFolder;

constexpr const char* kOk = R"({"ok":null})";
constexpr const char* kTrue = R"({"ok":true})";
constexpr const char* kFalse = R"({"ok":false})";
const std::string kSessionInvalidAnswer =
    std::string(R"({"err":")") + testing_support::kSessionInvalid + "\"}";
constexpr const char* kAlreadySet = R"({"err":"その他のエラー: マスターパスワードはすでに設定されています"})";

std::string quoted(std::string_view text) {
  std::string out;
  json::write_json_string(out, text);
  return out;
}

std::string verify(std::string_view password) {
  return R"({"cmd":"verify_master_password","args":{"password":)" + quoted(password) + "}}";
}

std::string change(std::string_view from, std::string_view to) {
  return R"({"cmd":"change_master_password","args":{"currentPassword":)" + quoted(from) +
         R"(,"newPassword":)" + quoted(to) + "}}";
}

// A vault of one group whose name tells which answer wrote it, and some bulk.
std::string groups_named(std::string_view name, int rows = 0) {
  std::string out = R"([{"id":"g","name":)" + quoted(name) +
                    R"(,"columns":[{"id":"c","name":"Secret","isPassword":true}],"rows":[)";
  for (int i = 0; i < rows; ++i) {
    out += (i > 0 ? "," : "") + std::string(R"({"id":"r)") + std::to_string(i) +
           R"(","cells":{"c":"secret number )" + std::to_string(i) + R"("}})";
  }
  return out + "]}]";
}

std::string save(std::string_view name, int rows = 0) {
  return R"({"cmd":"save_groups","args":{"groups":)" + groups_named(name, rows) + "}}";
}

std::string save_settings(uint32_t minutes) {
  return R"({"cmd":"save_settings","args":{"settings":{"theme":"dark","language":"en",)"
         R"("auto_lock_enabled":true,"auto_lock_time":)" +
         std::to_string(minutes) + "}}}";
}

std::string import(std::string_view password, std::string_view backup) {
  return R"({"cmd":"import_data","args":{"importPassword":)" + quoted(password) +
         R"(,"rawContent":)" + quoted(backup) + "}}";
}

// The name of the one group a get_groups answer holds.
std::string vault_name(const std::string& answer) {
  json::Value parsed = testing_support::parse(answer);
  if (!parsed.is_object() || !parsed.as_object().contains("ok")) {
    ADD_FAILURE() << "get_groups: " << answer;
    return {};
  }
  const json::Value& groups = parsed.as_object().at("ok");
  if (!groups.is_array() || groups.as_array().empty()) {
    ADD_FAILURE() << "get_groups: " << answer.substr(0, 200);
    return {};
  }
  return groups.as_array()[0].as_object().at("name").as_string();
}

// A backup of the named vault, made in a folder of its own.
std::string backup_of(std::string_view name, std::string_view password) {
  TempFolder other;
  InvokeProcess driver(other.root());
  EXPECT_EQ(driver.request(R"({"cmd":"set_master_password","args":{"password":"b"}})"), kOk);
  EXPECT_EQ(driver.request(save(name)), kOk);
  const std::string answer = driver.request(R"({"cmd":"export_data","args":{"exportPassword":)" +
                                            quoted(password) + "}}");
  json::Value parsed = testing_support::parse(answer);
  return parsed.as_object().at("ok").as_string();
}

// What one driver was answered, in its order.
struct Log {
  std::vector<std::string> successes;  // names written by answers of success
  std::vector<std::string> failures;   // names whose write answered an error
  std::vector<std::string> errors;     // every error answer of the race
  std::string password;                // the password its last answers imply
};

// Unlocks with the first of the passwords that verifies, and reads the vault once, as the page
// does; the log keeps which it was.
bool unlock(InvokeProcess& driver, const std::vector<std::string>& passwords, Log& log) {
  for (const std::string& password : passwords) {
    const std::string answer = driver.request(verify(password));
    if (answer == kTrue) {
      log.password = password;
      const std::string groups = driver.request(R"({"cmd":"get_groups"})");
      if (!groups.starts_with(R"({"ok":)")) {
        log.errors.push_back(groups);
      }
      return true;
    }
    if (answer != kFalse) {
      log.errors.push_back(answer);
    }
  }
  return false;
}

// A save loop: every save under a unique name; a session ended by the other process's write is
// unlocked again, as the owner would after the lock screen.
void save_loop(InvokeProcess& driver, const std::string& who, int saves,
               const std::vector<std::string>& passwords, Log& log) {
  for (int i = 0; i < saves; ++i) {
    const std::string name = who + "-" + std::to_string(i);
    const std::string answer = driver.request(save(name));
    if (answer == kOk) {
      log.successes.push_back(name);
      continue;
    }
    log.failures.push_back(name);
    log.errors.push_back(answer);
    if (answer == kSessionInvalidAnswer && !unlock(driver, passwords, log)) {
      log.errors.push_back("no password unlocks " + who);
      return;
    }
  }
}

// Runs the bodies at once, each in a thread of its own with its own driver.
void race(const std::vector<std::function<void()>>& bodies) {
  std::latch start(static_cast<std::ptrdiff_t>(bodies.size()));
  std::vector<std::thread> threads;
  for (const auto& body : bodies) {
    threads.emplace_back([&start, &body] {
      start.arrive_and_wait();
      body();
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
}

class TwoProcesses : public ::testing::Test {
 protected:
  TempFolder xdg;

  void set_up_vault(std::string_view password, std::string_view name, int rows = 0) {
    InvokeProcess driver(xdg.root());
    ASSERT_EQ(driver.request(R"({"cmd":"set_master_password","args":{"password":)" +
                             quoted(password) + "}}"),
              kOk);
    ASSERT_EQ(driver.request(save(name, rows)), kOk);
  }

  // What a fresh start finds: the password opens the vault, which holds the expected name.
  void expect_fresh_start(std::string_view password, const std::set<std::string>& allowed,
                          const std::set<std::string>& refused) {
    InvokeProcess driver(xdg.root());
    ASSERT_EQ(driver.request(verify(password)), kTrue) << "locked out: " << password;
    const std::string name = vault_name(driver.request(R"({"cmd":"get_groups"})"));
    EXPECT_TRUE(allowed.contains(name)) << "the vault holds " << name;
    EXPECT_FALSE(refused.contains(name)) << "the vault holds a save that answered an error";
  }

  static void expect_only_session_invalid(const Log& log) {
    for (const std::string& error : log.errors) {
      EXPECT_EQ(error, kSessionInvalidAnswer);
    }
  }

  static std::set<std::string> set_of(const std::vector<std::string>& a,
                                      const std::vector<std::string>& b = {}) {
    std::set<std::string> out(a.begin(), a.end());
    out.insert(b.begin(), b.end());
    return out;
  }

  static std::set<std::string> last_of(const Log& a, const Log& b) {
    std::set<std::string> out;
    for (const Log* log : {&a, &b}) {
      if (!log->successes.empty()) {
        out.insert(log->successes.back());
      }
    }
    return out;
  }
};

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
}  // namespace pavix
