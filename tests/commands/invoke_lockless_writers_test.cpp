// Two command drivers on one folder whose locks do not meet, as through two mounts of it: a save
// loop against a password change. Without the lock a save may still seal over the change (the
// owner can be locked out), but "data.enc" is never empty or torn: every state a reader finds
// there is one whole sealing under one of the two passwords.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "command_test_support.h"
#include "invoke_process.h"
#include "two_processes_support.h"
#include "vault/base64.h"
#include "vault/json/json_writer.h"
#include "vault/record_json.h"
#include "vault/sealed_record.h"

namespace pavix {
namespace {

namespace fs = std::filesystem;
using testing_support::driver_data_dir;
using testing_support::InvokeProcess;
using testing_support::TempFolder;
using two_processes::race;

using testing_support::kFalse;
using testing_support::kOk;
using testing_support::kTrue;
constexpr int kRounds = 40;
// Enough bulk that a write of "data.enc" takes long enough for the other writer to meet it.
constexpr int kRows = 3000;

using testing_support::quoted;
using testing_support::verify;

std::string save(std::string_view name) {
  std::string groups = R"([{"id":"g","name":)" + quoted(name) +
                       R"(,"columns":[{"id":"c","name":"Secret","isPassword":true}],"rows":[)";
  for (int i = 0; i < kRows; ++i) {
    groups += (i > 0 ? "," : "") + std::string(R"({"id":"r)") + std::to_string(i) +
              R"(","cells":{"c":"secret number )" + std::to_string(i) + R"("}})";
  }
  return R"({"cmd":"save_groups","args":{"groups":)" + groups + "]}]}}";
}

// Whether text is one whole sealing that one of the passwords opens. Keys are derived once per
// salt and password.
class SealingCheck {
 public:
  explicit SealingCheck(std::vector<std::string> passwords) : passwords_(std::move(passwords)) {}

  bool whole(const std::string& text) {
    auto payload = parse_payload(text);
    if (!payload) {
      return false;
    }
    for (const std::string& password : passwords_) {
      const SessionKey& key = key_for(payload->salt, password);
      if (open_with_session_key(key, *payload)) {
        return true;
      }
    }
    return false;
  }

 private:
  const SessionKey& key_for(const std::string& salt, const std::string& password) {
    auto found = keys_.find(salt + "/" + password);
    if (found != keys_.end()) {
      return found->second;
    }
    auto salt_bytes = base64_decode(salt);
    EXPECT_TRUE(salt_bytes);
    auto key = derive_session_key(password, salt_bytes ? *salt_bytes : std::vector<uint8_t>(16));
    EXPECT_TRUE(key);
    return keys_.emplace(salt + "/" + password, std::move(*key)).first->second;
  }

  std::vector<std::string> passwords_;
  std::map<std::string, SessionKey> keys_;
};

struct Tally {
  int reads = 0;
  int torn = 0;
  int saves = 0;
  int lock_outs = 0;
};

// One round: a fresh vault under "p0"; one lockless driver saves again and again while another
// changes the password to "p1"; a reader checks every state of "data.enc" meanwhile, and a
// fresh process reads the folder after.
void run_round(int round, Tally& tally) {
  TempFolder xdg;
  const fs::path vault_path = driver_data_dir(xdg.root()) / "data.enc";
  {
    InvokeProcess setup(xdg.root());
    ASSERT_EQ(setup.request(R"({"cmd":"set_master_password","args":{"password":"p0"}})"), kOk);
    ASSERT_EQ(setup.request(save("start")), kOk);
  }
  InvokeProcess saver(xdg.root(), PAVIX_INVOKE_LOCKLESS_PATH);
  InvokeProcess changer(xdg.root(), PAVIX_INVOKE_LOCKLESS_PATH);
  ASSERT_EQ(saver.request(verify("p0")), kTrue);
  SealingCheck check({"p0", "p1"});
  std::atomic<bool> changed = false;
  std::atomic<bool> done = false;
  race(
      {[&] {
         // Saves go on until a few have followed the change; a session ended by the other
         // writer is unlocked again with whichever password opens.
         int after_change = 0;
         for (int i = 0; after_change < 3 && i < 200; ++i) {
           after_change += changed ? 1 : 0;
           const std::string answer = saver.request(save("save " + std::to_string(i)));
           if (answer == kOk) {
             ++tally.saves;
             continue;
           }
           if (saver.request(verify("p1")) != kTrue && saver.request(verify("p0")) != kTrue) {
             break;
           }
         }
         done = true;
       },
       [&] {
         std::this_thread::sleep_for(std::chrono::milliseconds(round % 10 * 3));
         const std::string answer = changer.request(
             R"({"cmd":"change_master_password","args":{"currentPassword":"p0","newPassword":"p1"}})");
         EXPECT_EQ(answer, kOk);
         changed = true;
       },
       [&] {
         while (!done) {
           const std::string text = testing_support::read_file(vault_path);
           ++tally.reads;
           if (!check.whole(text)) {
             ++tally.torn;
             ADD_FAILURE() << "data.enc is no whole sealing (" << text.size() << " bytes)";
           }
         }
       }});
  InvokeProcess fresh(xdg.root());
  for (const char* password : {"p1", "p0"}) {
    const std::string unlocked = fresh.request(verify(password));
    ASSERT_TRUE(unlocked == kTrue || unlocked == kFalse) << unlocked;
    if (unlocked == kFalse) {
      continue;
    }
    const std::string groups = fresh.request(R"({"cmd":"get_groups"})");
    if (!groups.starts_with(R"({"ok":)")) {
      // A save sealed over the change under the old key: the README's case of locks that do
      // not meet. The file itself must still be whole.
      ++tally.lock_outs;
    }
    break;
  }
  EXPECT_TRUE(check.whole(testing_support::read_file(vault_path)));
}

TEST(LocklessWriters, ASaveLoopAgainstAPasswordChangeNeverTearsTheVault) {
  Tally tally;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    run_round(round, tally);
  }
  std::cout << "[ race     ] lockless save loop against a change: " << kRounds << " rounds, "
            << tally.saves << " saves, " << tally.reads << " states of data.enc read, "
            << tally.torn << " torn or empty, " << tally.lock_outs << " lock-outs\n";
}

}  // namespace
}  // namespace pavix
