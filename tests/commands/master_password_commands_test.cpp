// set, verify and change of the master password: the blank test, the files each step writes
// (and does not), the salts, and what a failure leaves of the session.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "command_test_support.h"
#include "commands/app_state.h"
#include "commands/dispatcher.h"
#include "commands/secret_text.h"
#include "vault/base64.h"
#include "vault/record_json.h"
#include "vault/sealed_record.h"
#include "vault/seed_vault.h"
#include "vault/vault_file.h"
#include "vault/verifier.h"

namespace pavix {
namespace {

using testing_support::dispatch;
using testing_support::import_args;
using testing_support::ok_json;
using testing_support::read_file;
using testing_support::rejection_text;
using testing_support::snapshot;
using testing_support::write_file;

constexpr const char* kPasswordMismatch = "マスターパスワードが一致しません";

std::string password_args(std::string_view key, std::string_view password) {
  std::string out = "{";
  write_json_string(out, key);
  out += ":";
  write_json_string(out, password);
  return out + "}";
}

std::string parse_answer_string(const std::string& json_text) {
  return testing_support::parse(json_text).as_string();
}

class MasterPasswordTest : public testing_support::CommandTest {
 protected:
  void set(std::string_view password) {
    ASSERT_EQ(ok_json(run("set_master_password", password_args("password", password))), "null");
  }
  std::string verify(std::string_view password) {
    return ok_json(run("verify_master_password", password_args("password", password)));
  }
  std::vector<Group> groups() {
    auto answer = run("get_groups", "{}");
    auto groups = groups_from_slice(ok_json(answer));
    return groups ? *groups : std::vector<Group>{};
  }
  EncryptedPayload vault_record() const {
    return *parse_payload(read_file(file("data.enc")));
  }
  void rewrite_vault(const EncryptedPayload& record) const {
    write_file(file("data.enc"), payload_to_pretty_json(record));
  }
};

TEST_F(MasterPasswordTest, SetRefusesABlankPasswordAndASecondSetWritingNothing) {
  const std::string blanks[] = {"", " ", "\t\r\n", "\u3000\u3000", " \u00A0\u2028\u205F "};
  for (const std::string& blank : blanks) {
    EXPECT_EQ(rejection_text(run("set_master_password", password_args("password", blank))),
              "その他のエラー: パスワードが空です");
  }
  EXPECT_TRUE(snapshot(app.data_dir()).empty());

  set("pw");
  const auto files = snapshot(app.data_dir());
  for (const char* again : {"pw", "other", " "}) {
    EXPECT_EQ(rejection_text(run("set_master_password", password_args("password", again))),
              "その他のエラー: マスターパスワードはすでに設定されています");
  }
  EXPECT_EQ(snapshot(app.data_dir()), files);
}

TEST_F(MasterPasswordTest, SetReplacesALeftoverVaultWithTheSeedUnderItsOwnSalt) {
  std::filesystem::create_directories(app.data_dir());
  write_file(file("data.enc"), "not even a record");
  set("pw");
  EXPECT_EQ(groups(), default_groups());
  const auto auth = parse_auth(read_file(file("auth.json")));
  ASSERT_TRUE(auth);
  EXPECT_NE(auth->salt, vault_record().salt);
  EXPECT_EQ(vault_record().salt.size(), 24u);
}

TEST_F(MasterPasswordTest, SetStoppedAtEitherFileLeavesSetUpToRunAgain) {
  // A vault left behind by an earlier install: a set-up that stops halfway must not leave the
  // new verifier in front of a vault that its password cannot open.
  for (const char* blocked : {"data.tmp", "auth.tmp"}) {
    SCOPED_TRACE(blocked);
    ASSERT_EQ(ok_json(run("lock_app", "{}")), "null");
    std::filesystem::remove_all(app.data_dir());
    std::filesystem::create_directories(file(blocked));
    write_file(file("data.enc"), payload_to_pretty_json(*encrypt_with_password("[]", "forgotten")));
    EXPECT_EQ(rejection_text(run("set_master_password", password_args("password", "pw"))),
              "I/Oエラー: Is a directory (os error 21)");
    EXPECT_EQ(rejection_text(run("get_groups", "{}")),
              "認証セッションが無効またはロックされています");
    std::filesystem::remove(file(blocked));
    EXPECT_EQ(ok_json(run("is_master_password_set", "{}")), "false");
    set("pw");
    ASSERT_EQ(ok_json(run("lock_app", "{}")), "null");
    EXPECT_EQ(verify("pw"), "true");
    EXPECT_EQ(groups(), default_groups());
  }
}

TEST_F(MasterPasswordTest, VerifyFalseLeavesTheHeldKeyAndWritesNothing) {
  set("pw");
  ASSERT_EQ(ok_json(run("save_groups", R"({"groups":[]})")), "null");
  const auto files = snapshot(app.data_dir());
  EXPECT_EQ(verify("PW"), "false");
  EXPECT_EQ(verify(""), "false");
  EXPECT_EQ(snapshot(app.data_dir()), files);
  EXPECT_TRUE(groups().empty()) << "the session key held before must still open the vault";

  // Without a verifier every password is wrong.
  std::filesystem::remove(file("auth.json"));
  EXPECT_EQ(verify("pw"), "false");
  EXPECT_FALSE(std::filesystem::exists(file("auth.json")));
}

TEST_F(MasterPasswordTest, VerifyDerivesFromTheVaultSaltAndRejectsABadOne) {
  set("pw");
  const EncryptedPayload original = vault_record();
  struct Case {
    std::string salt;
    std::string text;
  };
  const Case cases[] = {
      {"!!!!", "暗号化/復号エラー: ソルトのデコード失敗: Invalid symbol 33, offset 0."},
      {std::string(original.salt).substr(0, 22),
       "暗号化/復号エラー: ソルトのデコード失敗: Invalid padding"},
      {base64_encode(std::vector<uint8_t>(15, 7)), "暗号化/復号エラー: 不正なソルト長です"},
      {base64_encode(std::vector<uint8_t>(17, 7)), "暗号化/復号エラー: 不正なソルト長です"},
  };
  for (const Case& c : cases) {
    EncryptedPayload damaged = original;
    damaged.salt = c.salt;
    rewrite_vault(damaged);
    EXPECT_EQ(rejection_text(run("verify_master_password", password_args("password", "pw"))),
              c.text)
        << c.salt;
    // The key held before stays: the vault still opens (its salt field is not read by a load).
    EXPECT_EQ(groups(), default_groups());
  }

  // A damaged nonce is not looked at by the unlock; the next read shows it.
  EncryptedPayload damaged = original;
  damaged.nonce = "!!!!";
  rewrite_vault(damaged);
  EXPECT_EQ(verify("pw"), "true");
  EXPECT_EQ(rejection_text(run("get_groups", "{}")),
            "暗号化/復号エラー: ノンスのデコード失敗: Invalid symbol 33, offset 0.");
}

TEST_F(MasterPasswordTest, VerifyWithoutAVaultFileWritesTheSeed) {
  set("pw");
  ASSERT_EQ(ok_json(run("lock_app", "{}")), "null");
  std::filesystem::remove(file("data.enc"));
  EXPECT_EQ(verify("pw"), "true");
  EXPECT_TRUE(std::filesystem::exists(file("data.enc")));
  EXPECT_EQ(groups(), default_groups());
}

TEST_F(MasterPasswordTest, ChangeChecksTheNewPasswordFirstAndTheCurrentOneBeforeWriting) {
  set("pw");
  const auto files = snapshot(app.data_dir());
  const std::pair<const char*, const char*> blank_new[] = {
      {"wrong", " "}, {"pw", ""}, {"", "\u3000"}};
  for (const auto& [current, next] : blank_new) {
    const std::string args =
        R"({"currentPassword":")" + std::string(current) + R"(","newPassword":")" + next + "\"}";
    EXPECT_EQ(rejection_text(run("change_master_password", args)),
              "その他のエラー: 新しいパスワードが空です");
  }
  EXPECT_EQ(rejection_text(run("change_master_password",
                               R"({"currentPassword":"wrong","newPassword":"new"})")),
            kPasswordMismatch);
  EXPECT_EQ(snapshot(app.data_dir()), files);
}

TEST_F(MasterPasswordTest, ChangeWithoutAVaultFileEndsWithTheSeedUnderFreshSalts) {
  set("pw");
  ASSERT_EQ(ok_json(run("lock_app", "{}")), "null");
  std::filesystem::remove(file("data.enc"));
  const auto auth_before = *parse_auth(read_file(file("auth.json")));
  // The same password again: everything is still re-sealed under new salts.
  EXPECT_EQ(
      ok_json(run("change_master_password", R"({"currentPassword":"pw","newPassword":"pw"})")),
      "null");
  const auto auth_after = *parse_auth(read_file(file("auth.json")));
  EXPECT_NE(auth_after.salt, auth_before.salt);
  EXPECT_NE(auth_after.salt, vault_record().salt);
  EXPECT_EQ(groups(), default_groups());
  EXPECT_FALSE(std::filesystem::exists(file("data.tmp")));
  EXPECT_FALSE(std::filesystem::exists(file("auth.tmp")));
}

TEST_F(MasterPasswordTest, ChangeOfAVaultThatDoesNotOpenWritesNothing) {
  set("pw");
  EncryptedPayload damaged = vault_record();
  damaged.ciphertext = base64_encode(std::vector<uint8_t>(20, 1));
  rewrite_vault(damaged);
  const auto files = snapshot(app.data_dir());
  EXPECT_EQ(rejection_text(
                run("change_master_password", R"({"currentPassword":"pw","newPassword":"n"})")),
            kPasswordMismatch);
  EXPECT_EQ(snapshot(app.data_dir()), files);
}

TEST_F(MasterPasswordTest, AFailedChangeLeavesTheVaultReachableWithTheCurrentPassword) {
  set("pw");
  ASSERT_EQ(ok_json(run("save_groups", R"({"groups":[]})")), "null");
  // A folder in the place of a temporary file makes that one write fail: first the staged
  // verifier's (nothing written yet), then the vault's (after the verifier was staged).
  for (const char* blocked : {"auth.next.tmp", "data.tmp"}) {
    SCOPED_TRACE(blocked);
    const std::string auth_before = read_file(file("auth.json"));
    const std::string vault_before = read_file(file("data.enc"));
    std::filesystem::create_directory(file(blocked));
    EXPECT_EQ(rejection_text(
                  run("change_master_password", R"({"currentPassword":"pw","newPassword":"new"})")),
              "I/Oエラー: Is a directory (os error 21)");
    std::filesystem::remove(file(blocked));
    EXPECT_EQ(read_file(file("auth.json")), auth_before);
    EXPECT_EQ(read_file(file("data.enc")), vault_before);
    // The session kept its key, and the current password still unlocks the vault.
    EXPECT_EQ(ok_json(run("get_groups", "{}")), "[]");
    EXPECT_EQ(verify("new"), "false");
    EXPECT_EQ(verify("pw"), "true");
    EXPECT_EQ(ok_json(run("get_groups", "{}")), "[]");
  }
}

// The two moments a killed change can leave both verifiers behind, made by hand: before and
// after "data.enc" was re-sealed under the new password. The password that opens the vault
// unlocks it and leaves one verifier; the other one is refused, also by a change.
TEST_F(MasterPasswordTest, AnInterruptedChangeIsSettledByThePasswordThatOpensTheVault) {
  struct Case {
    const char* name;
    bool vault_resealed;
    const char* opens;
    const char* refused;
  };
  const Case cases[] = {
      {"killed before the vault was re-sealed", false, "pw", "new"},
      {"killed after the vault was re-sealed", true, "new", "pw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(app.data_dir());
    set("pw");
    ASSERT_EQ(ok_json(run("save_groups", R"({"groups":[]})")), "null");
    ASSERT_EQ(ok_json(run("lock_app", "{}")), "null");
    ASSERT_TRUE(write_verifier_file(file("auth.next.json"), "new"));
    if (c.vault_resealed) {
      ASSERT_TRUE(save_groups_encrypted(app, new_session_key("new"), {}));
    }
    const auto files = snapshot(app.data_dir());
    EXPECT_EQ(verify(c.refused), "false");
    EXPECT_EQ(rejection_text(run("change_master_password",
                                 R"({"currentPassword":")" + std::string(c.refused) +
                                     R"(","newPassword":"third"})")),
              kPasswordMismatch);
    EXPECT_EQ(snapshot(app.data_dir()), files);

    EXPECT_EQ(verify(c.opens), "true");
    EXPECT_EQ(ok_json(run("get_groups", "{}")), "[]");
    EXPECT_FALSE(std::filesystem::exists(file("auth.next.json")));
    EXPECT_EQ(verify_password(app, c.opens).value(), true);
    EXPECT_EQ(verify(c.refused), "false");
  }
  // A change run over the leftover settles it the same way before it starts.
  ASSERT_TRUE(write_verifier_file(file("auth.next.json"), "other"));
  EXPECT_EQ(ok_json(run("change_master_password",
                        R"({"currentPassword":"new","newPassword":"third"})")),
            "null");
  EXPECT_FALSE(std::filesystem::exists(file("auth.next.json")));
  EXPECT_FALSE(std::filesystem::exists(file("auth.next.tmp")));
  ASSERT_EQ(ok_json(run("lock_app", "{}")), "null");
  EXPECT_EQ(verify("third"), "true");
  EXPECT_EQ(ok_json(run("get_groups", "{}")), "[]");
}

// Nothing at a vault file's path, a link that leads nowhere included, is a missing file: the
// seed vault for "data.enc", a first start for "auth.json".
// First starts in several processes at once, set-ups and restores mixed: one of them sets the
// master password, every other one answers that it is set, and the winner's password opens the
// vault its own answer promised.
TEST_F(MasterPasswordTest, FirstStartsAtOnceLeaveOneMasterPassword) {
  constexpr int kProcesses = 6;
  std::string backup;
  {
    testing_support::TempFolder other;
    testing_support::FakeApp other_app(other.root() / "data");
    AppState other_state;
    ASSERT_EQ(ok_json(dispatch(other_app, &other_state, "set_master_password",
                               password_args("password", "p-backup"))),
              "null");
    backup = parse_answer_string(ok_json(
        dispatch(other_app, &other_state, "export_data", password_args("exportPassword", "p-import"))));
  }
  std::vector<std::pair<pid_t, int>> children;
  for (int i = 0; i < kProcesses; ++i) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(pipe_fds[0]);
      AppState child_state;
      testing_support::FakeApp child_app(app.data_dir());
      const bool restore = i % 2 == 1;
      std::string args = restore ? import_args("p-import", backup)
                                 : password_args("password", "p" + std::to_string(i));
      auto answer = dispatch(child_app, &child_state, restore ? "import_data" : "set_master_password",
                             args);
      const std::string line = answer.ok ? "ok" : *answer.err;
      (void)!::write(pipe_fds[1], line.data(), line.size());
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    children.emplace_back(pid, pipe_fds[0]);
  }
  int winners = 0;
  int winner = -1;
  for (int i = 0; i < kProcesses; ++i) {
    char buffer[512];
    const ssize_t got = ::read(children[i].second, buffer, sizeof buffer);
    ::close(children[i].second);
    int status = 0;
    ::waitpid(children[i].first, &status, 0);
    const std::string line(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
    if (line == "ok") {
      ++winners;
      winner = i;
      continue;
    }
    // A restore that comes after the winner is finished finds a set vault, which it restores
    // into only when unlocked.
    const std::string locked = "\"" + std::string(testing_support::kSessionInvalid) + "\"";
    if (i % 2 == 0 || line != locked) {
      EXPECT_EQ(line, "\"その他のエラー: マスターパスワードはすでに設定されています\"") << i;
    }
  }
  ASSERT_EQ(winners, 1);
  const std::string password = winner % 2 == 1 ? "p-import" : "p" + std::to_string(winner);
  EXPECT_EQ(verify(password), "true") << password;
  // The backup was made of a fresh vault: either way the seed.
  EXPECT_EQ(groups(), default_groups());
}

TEST(SecretText, WipeCoversTheWholeAllocation) {
  std::string text(100, 'k');
  text.resize(10);  // the other 90 bytes still hold 'k' inside the allocation
  const char* buffer = text.data();
  const size_t capacity = text.capacity();
  wipe_string(text);
  ASSERT_EQ(text.data(), buffer) << "wiping must not move the buffer";
  for (size_t i = 0; i < capacity; ++i) {
    ASSERT_EQ(buffer[i], 0) << i;
  }
}

TEST_F(MasterPasswordTest, PasswordArgumentsAreWipedInThePayloadToo) {
  // A blank password is refused without any derivation, after the argument was taken.
  const std::string secret = "                                                  ";  // 50 spaces
  testing_support::Answer answer;
  CommandCall call{"set_master_password",
                   CommandPayload(testing_support::parse(password_args("password", secret))),
                   std::make_unique<testing_support::RecordingResponder>(answer), &app, &state};
  ASSERT_TRUE(dispatch_command(call));
  EXPECT_EQ(rejection_text(answer), "その他のエラー: パスワードが空です");
  const json::Value* left = std::get<json::Value>(call.payload).find("password");
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->as_string(), "");
}

}  // namespace
}  // namespace pavix
