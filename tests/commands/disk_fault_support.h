// What the disk-fault tests share: the folders each case starts from, made once, the arguments
// of the calls, and the look a fresh start of the program takes at a folder afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "command_test_support.h"

namespace pavix::testing_support {

inline constexpr const char* kOld = "old password";
inline constexpr const char* kNew = "new password";
inline constexpr const char* kBackup = "backup password";

inline const std::string kGroups0 =
    R"([{"id":"g0","name":"前","columns":[{"id":"c","name":"パスワード","isPassword":true}],"rows":[{"id":"r","cells":{"c":"v0"}}]}])";
inline const std::string kGroups1 =
    R"([{"id":"g1","name":"復元","columns":[{"id":"c","name":"n"}],"rows":[{"id":"r1","cells":{"c":"v1"}},{"id":"r2","cells":{"c":"v2"}}]}])";
inline const std::string kGroups2 = R"([{"id":"g2","name":"後","columns":[],"rows":[]}])";
inline const std::string kSettings0 =
    R"({"theme":"dark","language":"en","auto_lock_enabled":true,"auto_lock_time":3})";
inline const std::string kSettings1 =
    R"({"theme":"light","language":"ja","auto_lock_enabled":false,"auto_lock_time":9})";

std::string password_args(const char* password);
std::string change_args(const char* current, const char* next);
std::string groups_args(const std::string& groups);
std::string settings_args(const std::string& settings);
std::string import_args(const std::string& backup);  // under kBackup
std::string seed_groups();

void copy_folder(const std::filesystem::path& from, const std::filesystem::path& to);

// What a fresh process would find in the folder.
struct VaultState {
  std::optional<std::string> password;  // nullopt: no master password yet (first start)
  std::string groups;                   // what that password opens
  const char* refused = nullptr;        // a password that must not unlock
  std::optional<std::string> settings;  // get_settings' answer, where it is checked
};

// The folders each case starts from, made once.
struct Templates {
  TempFolder root;
  std::filesystem::path vault;  // auth.json (kOld), data.enc (kGroups0 under kOld), settings.json
  std::filesystem::path no_vault;  // the same without data.enc
  std::filesystem::path empty;     // an empty data directory
  // A change from kOld to kNew killed before each of its three renames: of its staged verifier
  // (auth.next.tmp left), of the re-sealed vault (auth.next.json and data.tmp left), and of the
  // staged verifier over auth.json (auth.next.json beside data.enc under kNew).
  std::filesystem::path killed_before_staging;
  std::filesystem::path killed_before_vault;
  std::filesystem::path interrupted;
  std::array<uint8_t, SessionKey::kSize> key{};  // the session key of `vault`
  std::string backup;                            // kGroups1 exported under kBackup
};
const Templates& templates();

// A copy of a template as a data directory of its own, with an AppState holding the template's
// session key where unlocked.
struct CaseFolder {
  TempFolder folder;
  std::filesystem::path dir;
  FakeApp app;
  AppState state;
  CaseFolder(const std::filesystem::path& start, bool unlocked);
};

void expect_same_groups(const std::string& answer, const std::string& expected);

// An unlock in a fresh state, as the next start of the program makes it.
void expect_fresh_state(const std::filesystem::path& dir, const VaultState& expected);

// A case's name as a test name: what is not a letter or digit becomes "_".
std::string test_name_of(const char* name);

// Names in the folder other than the three vault files and the lock folder.
std::vector<std::string> leftovers(const std::filesystem::path& dir);

}  // namespace pavix::testing_support
