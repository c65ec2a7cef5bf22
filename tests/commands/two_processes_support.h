// Two or three command drivers on one data folder: the requests they send, what each was answered,
// and the races between them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "command_test_support.h"
#include "invoke_process.h"
#include "vault/json/json_writer.h"

namespace pavix::two_processes {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing_support::InvokeProcess;
using testing_support::TempFolder;

using testing_support::kFalse;
using testing_support::kOk;
using testing_support::kTrue;
inline const std::string kSessionInvalidAnswer =
    std::string(R"({"err":")") + testing_support::kSessionInvalid + "\"}";
inline constexpr const char* kAlreadySet =
    R"({"err":"その他のエラー: マスターパスワードはすでに設定されています"})";

using testing_support::quoted;
using testing_support::verify;

inline std::string change(std::string_view from, std::string_view to) {
  return R"({"cmd":"change_master_password","args":{"currentPassword":)" + quoted(from) +
         R"(,"newPassword":)" + quoted(to) + "}}";
}

// A vault of one group whose name tells which answer wrote it, and some bulk.
inline std::string groups_named(std::string_view name, int rows = 0) {
  std::string out = R"([{"id":"g","name":)" + quoted(name) +
                    R"(,"columns":[{"id":"c","name":"Secret","isPassword":true}],"rows":[)";
  for (int i = 0; i < rows; ++i) {
    out += (i > 0 ? "," : "") + std::string(R"({"id":"r)") + std::to_string(i) +
           R"(","cells":{"c":"secret number )" + std::to_string(i) + R"("}})";
  }
  return out + "]}]";
}

inline std::string save(std::string_view name, int rows = 0) {
  return R"({"cmd":"save_groups","args":{"groups":)" + groups_named(name, rows) + "}}";
}

inline std::string save_settings(uint32_t minutes) {
  return R"({"cmd":"save_settings","args":{"settings":{"theme":"dark","language":"en",)"
         R"("auto_lock_enabled":true,"auto_lock_time":)" +
         std::to_string(minutes) + "}}}";
}

inline std::string import(std::string_view password, std::string_view backup) {
  return R"({"cmd":"import_data","args":{"importPassword":)" + quoted(password) +
         R"(,"rawContent":)" + quoted(backup) + "}}";
}

// The name of the one group a get_groups answer holds.
inline std::string vault_name(const std::string& answer) {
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
inline std::string backup_of(std::string_view name, std::string_view password) {
  TempFolder other;
  InvokeProcess driver(other.root());
  EXPECT_EQ(driver.request(R"({"cmd":"set_master_password","args":{"password":"b"}})"), kOk);
  EXPECT_EQ(driver.request(save(name)), kOk);
  const std::string answer =
      driver.request(R"({"cmd":"export_data","args":{"exportPassword":)" + quoted(password) + "}}");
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
inline bool unlock(InvokeProcess& driver, const std::vector<std::string>& passwords, Log& log) {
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
inline void save_loop(InvokeProcess& driver, const std::string& who, int saves,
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
inline void race(const std::vector<std::function<void()>>& bodies) {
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

}  // namespace pavix::two_processes
