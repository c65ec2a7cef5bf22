// What a window's save may write over: only the "data.enc" whose groups its page holds, or a file
// holding no vault at all. An export or a password change in one window, with another program's
// save before it, must not let the window's older list overwrite that save; a "data.enc" damaged
// in place must not cost the page's list, which may be the owner's only good copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "two_processes_support.h"

namespace pavix::two_processes {
namespace {

constexpr const char* kExport = R"({"cmd":"export_data","args":{"exportPassword":"backup"}})";
constexpr const char* kGetGroups = R"({"cmd":"get_groups"})";

void write_in_place(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string answer_of_groups(std::string_view name, int rows) {
  return R"({"ok":)" + groups_named(name, rows) + "}";
}

// Each kind of damage a disk error, a file-sync tool's half write or a bad copy leaves, written
// over the vault this session saved last.
struct Damage {
  const char* what;
  std::string (*bytes)(const std::string& vault);
};

const Damage kDamages[] = {
    {"emptied", [](const std::string&) { return std::string(); }},
    {"filled with zeros", [](const std::string& vault) { return std::string(vault.size(), '\0'); }},
    {"overwritten with other bytes",
     [](const std::string& vault) {
       std::string out(vault.size(), '\0');
       for (std::size_t i = 0; i < out.size(); ++i) {
         out[i] = static_cast<char>((i * 131 + 7) & 0xff);
       }
       return out;
     }},
    {"cut to its first 20 bytes", [](const std::string& vault) { return vault.substr(0, 20); }},
    {"replaced by a short text file", [](const std::string&) { return std::string("notes\n"); }},
    {"replaced by JSON that is no record",
     [](const std::string&) { return std::string(R"({"version":1,"groups":[]})"); }},
};

TEST_F(TwoProcesses, ADamagedVaultIsHealedByTheNextSaveAndAnUnreadableOneKeepsTheSession) {
  set_up_vault("pw", "start");
  const fs::path vault = testing_support::driver_data_dir(xdg.root()) / "data.enc";
  InvokeProcess page(xdg.root());
  ASSERT_EQ(page.request(verify("pw")), kTrue);
  ASSERT_EQ(vault_name(page.request(kGetGroups)), "start");
  int rows = 1;
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    write_in_place(vault, damage.bytes(testing_support::read_file(vault)));
    const std::string name = std::string("after ") + damage.what;
    ASSERT_EQ(page.request(save(name, rows)), kOk);
    InvokeProcess fresh(xdg.root());
    ASSERT_EQ(fresh.request(verify("pw")), kTrue);
    EXPECT_EQ(fresh.request(kGetGroups), answer_of_groups(name, rows));
    ++rows;
  }
  // A restore into the unlocked vault writes over such a file as a save does.
  write_in_place(vault, std::string(64, '\0'));
  ASSERT_TRUE(
      page.request(import("backup", backup_of("restored", "backup"))).starts_with(R"({"ok":[)"));
  expect_fresh_start("pw", {"restored"}, {});

  // A folder in the file's place cannot be read: the Io error, and the session goes on once the
  // file it saw is back.
  const std::string last = testing_support::read_file(vault);
  fs::remove(vault);
  fs::create_directory(vault);
  EXPECT_EQ(page.request(save("over a folder")),
            R"x({"err":"I/Oエラー: Is a directory (os error 21)"})x");
  fs::remove(vault);
  write_in_place(vault, last);
  ASSERT_EQ(page.request(save("after the folder", rows)), kOk);
  expect_fresh_start("pw", {"after the folder"}, {"over a folder"});
}

enum class Between { Nothing, Export, PasswordChange, DeleteThenExport };

struct SeenCase {
  const char* what;
  bool other_program_saves;
  Between between;
  bool page_list_written;
};

const SeenCase kSeenCases[] = {
    {"another program's save, then an export", true, Between::Export, false},
    {"another program's save, then a password change", true, Between::PasswordChange, false},
    {"another program's save", true, Between::Nothing, false},
    {"an export alone", false, Between::Export, true},
    {"a password change alone", false, Between::PasswordChange, true},
    {"data.enc deleted, then an export", false, Between::DeleteThenExport, true},
};

// Window A reads and saves; another program may save meanwhile; A exports or changes the
// password, then saves its list with one more edit. A list that has not seen the other program's
// save is refused and writes nothing; the unlock that follows shows the other program's save.
TEST_F(TwoProcesses, ASaveAfterAnExportOrAPasswordChangeWritesOnlyOverWhatThePageHolds) {
  const fs::path dir = testing_support::driver_data_dir(xdg.root());
  for (const SeenCase& seen : kSeenCases) {
    SCOPED_TRACE(seen.what);
    fs::remove_all(dir);
    set_up_vault("pw", "start");
    InvokeProcess a(xdg.root());
    ASSERT_EQ(a.request(verify("pw")), kTrue);
    ASSERT_EQ(vault_name(a.request(kGetGroups)), "start");
    ASSERT_EQ(a.request(save("S1")), kOk);
    if (seen.other_program_saves) {
      InvokeProcess b(xdg.root());
      ASSERT_EQ(b.request(verify("pw")), kTrue);
      ASSERT_EQ(b.request(save("S2")), kOk);
    }
    std::string password = "pw";
    switch (seen.between) {
      case Between::Nothing:
        break;
      case Between::DeleteThenExport:
        fs::remove(dir / "data.enc");
        [[fallthrough]];
      case Between::Export:
        ASSERT_TRUE(a.request(kExport).starts_with(R"({"ok":"{)"));
        break;
      case Between::PasswordChange:
        ASSERT_EQ(a.request(change("pw", "pw2")), kOk);
        password = "pw2";
        break;
    }
    const auto before = testing_support::snapshot(dir);
    if (seen.page_list_written) {
      ASSERT_EQ(a.request(save("S1 and an edit")), kOk);
      expect_fresh_start(password, {"S1 and an edit"}, {});
      continue;
    }
    EXPECT_EQ(a.request(save("S1 and an edit")), kSessionInvalidAnswer);
    EXPECT_EQ(testing_support::snapshot(dir), before);
    EXPECT_EQ(a.request(save("S1 and a second edit")), kSessionInvalidAnswer);
    if (password != "pw") {
      EXPECT_EQ(a.request(verify("pw")), kFalse);
    }
    ASSERT_EQ(a.request(verify(password)), kTrue);
    EXPECT_EQ(vault_name(a.request(kGetGroups)), "S2");
    expect_fresh_start(password, {"S2"}, {"S1 and an edit", "S1 and a second edit"});
  }
}

// The rows of one group, one row per edit: the list a page holds.
std::string list_of(const std::vector<std::string>& rows) {
  std::string out = R"([{"id":"g","name":"page","columns":[{"id":"c","name":"n"}],"rows":[)";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    out += (i > 0 ? "," : "") + std::string(R"({"id":)") + two_processes::quoted(rows[i]) +
           R"(,"cells":{}})";
  }
  return out + "]}]";
}

std::vector<std::string> rows_of(const std::string& answer) {
  std::vector<std::string> rows;
  json::Value parsed = testing_support::parse(answer);
  if (!parsed.is_object() || !parsed.as_object().contains("ok")) {
    ADD_FAILURE() << "get_groups: " << answer.substr(0, 200);
    return rows;
  }
  for (const json::Value& row :
       parsed.as_object().at("ok").as_array()[0].as_object().at("rows").as_array()) {
    rows.push_back(row.as_object().at("id").as_string());
  }
  return rows;
}

// A window as the owner uses it: every save sends the page's list with one edit more; a session
// that ends brings the lock screen, and the unlock reads the vault again, dropping the edit.
struct Window {
  InvokeProcess& driver;
  std::vector<std::string> rows;
  std::vector<std::string> errors;
  std::set<std::string> saved_rows;
  std::set<std::string> refused_rows;
  std::set<std::string> saved_lists;
  int exports = 0;

  bool unlock(const std::vector<std::string>& passwords) {
    for (const std::string& password : passwords) {
      if (driver.request(verify(password)) == kTrue) {
        rows = rows_of(driver.request(kGetGroups));
        return true;
      }
    }
    errors.push_back("no password unlocks");
    return false;
  }

  bool edit(const std::string& row, const std::vector<std::string>& passwords) {
    std::vector<std::string> edited = rows;
    edited.push_back(row);
    const std::string list = list_of(edited);
    const std::string answer =
        driver.request(R"({"cmd":"save_groups","args":{"groups":)" + list + "}}");
    if (answer == kOk) {
      rows = std::move(edited);
      saved_rows.insert(row);
      saved_lists.insert(list);
      return true;
    }
    refused_rows.insert(row);
    if (answer != kSessionInvalidAnswer) {
      errors.push_back(answer);
      return false;
    }
    return unlock(passwords);
  }

  bool back_up() {
    const std::string answer = driver.request(kExport);
    if (!answer.starts_with(R"({"ok":"{)")) {
      errors.push_back(answer);
      return false;
    }
    ++exports;
    return true;
  }
};

// One program saves in a loop while the other exports and saves in a loop, in the last round
// with a password change between an export and a save. After every round the vault holds a list
// whose save answered success, every row a save answered success for, and no row of a refused
// save.
TEST_F(TwoProcesses, ExportsAndSavesRacingASaveLoop) {
  {
    InvokeProcess driver(xdg.root());
    ASSERT_EQ(driver.request(R"({"cmd":"set_master_password","args":{"password":"r0"}})"), kOk);
    ASSERT_EQ(driver.request(R"({"cmd":"save_groups","args":{"groups":)" + list_of({}) + "}}"),
              kOk);
  }
  constexpr int kRounds = 4;
  std::set<std::string> all_saved;
  std::set<std::string> all_refused;
  std::set<std::string> all_lists{list_of({})};
  int exports = 0;
  int lost = 0;
  int saved[2] = {0, 0};
  int refused[2] = {0, 0};
  std::string password = "r0";
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool with_change = round == kRounds - 1;
    const std::string next = with_change ? "r1" : password;
    InvokeProcess a_driver(xdg.root());
    InvokeProcess b_driver(xdg.root());
    Window a{a_driver};
    Window b{b_driver};
    ASSERT_TRUE(a.unlock({password}));
    ASSERT_TRUE(b.unlock({password}));
    const std::string tag = std::to_string(round);
    // The saves go on while the other program's exports derive their keys, so that most exports
    // read a state that program's page does not hold.
    std::atomic<bool> b_done = false;
    race({[&] {
            for (int i = 0; !b_done && i < 1000; ++i) {
              if (!a.edit("a" + tag + "-" + std::to_string(i), {password, next})) {
                return;
              }
              std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
          },
          [&] {
            struct Done {
              std::atomic<bool>& flag;
              ~Done() {
                flag = true;
              }
            } done{b_done};
            for (int i = 0; i < 8; ++i) {
              if (!b.back_up()) {
                return;
              }
              if (with_change && i == 4) {
                const std::string changed = b.driver.request(change(password, next));
                if (changed != kOk) {
                  b.errors.push_back(changed);
                  return;
                }
              }
              if (!b.edit("b" + tag + "-" + std::to_string(i), {password, next})) {
                return;
              }
            }
          }});
    EXPECT_TRUE(a.errors.empty()) << a.errors.front();
    EXPECT_TRUE(b.errors.empty()) << b.errors.front();
    for (int who = 0; const Window* window : {&a, &b}) {
      saved[who] += static_cast<int>(window->saved_rows.size());
      refused[who++] += static_cast<int>(window->refused_rows.size());
      all_saved.insert(window->saved_rows.begin(), window->saved_rows.end());
      all_refused.insert(window->refused_rows.begin(), window->refused_rows.end());
      all_lists.insert(window->saved_lists.begin(), window->saved_lists.end());
      exports += window->exports;
    }
    password = next;
    InvokeProcess fresh(xdg.root());
    ASSERT_EQ(fresh.request(verify(password)), kTrue) << "locked out";
    const std::vector<std::string> stored = rows_of(fresh.request(kGetGroups));
    EXPECT_TRUE(all_lists.contains(list_of(stored))) << "the vault holds a list no save wrote";
    for (const std::string& row : all_saved) {
      if (std::find(stored.begin(), stored.end(), row) == stored.end()) {
        ADD_FAILURE() << row << " answered success and was overwritten";
        ++lost;
      }
    }
    for (const std::string& row : all_refused) {
      EXPECT_EQ(std::find(stored.begin(), stored.end(), row), stored.end())
          << row << " was refused and is in the vault";
    }
  }
  std::cout << "[ race     ] exports and saves racing a save loop: " << kRounds
            << " rounds (the last with a password change); the save loop " << saved[0]
            << " saves answered null, " << refused[0] << " refused; the other program " << exports
            << " exports, " << saved[1] << " saves answered null, " << refused[1]
            << " refused; all refusals SessionInvalid, " << lost << " lost\n";
}

}  // namespace
}  // namespace pavix::two_processes
