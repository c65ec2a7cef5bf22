// The disk-fault tests' templates, made through the real commands.
#include "disk_fault_support.h"

#include <algorithm>
#include <cctype>

#include "vault/folder_lock.h"
#include "vault/record_json.h"
#include "vault/seed_vault.h"
#include "vault/vault_stamp.h"

namespace pavix::testing_support {

namespace fs = std::filesystem;

// The password goes through the JSON string writer, so quotes or backslashes in it still give
// valid arguments.
std::string password_args(const char* password) {
  std::string out = R"({"password":)";
  write_json_string(out, password);
  return out + "}";
}

std::string change_args(const char* current, const char* next) {
  std::string out = R"({"currentPassword":)";
  write_json_string(out, current);
  out += R"(,"newPassword":)";
  write_json_string(out, next);
  return out + "}";
}

// The groups and settings texts are inserted as they are, so they must already be valid JSON.
std::string groups_args(const std::string& groups) {
  return R"({"groups":)" + groups + "}";
}

std::string settings_args(const std::string& settings) {
  return R"({"settings":)" + settings + "}";
}

std::string import_args(const std::string& backup) {
  return import_args(kBackup, backup);
}

std::string seed_groups() {
  return groups_to_vec(default_groups());
}

// The destination is created first, then the recursive copy brings everything under the template
// into it.
void copy_folder(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

// Built once on first use and never freed, so the temporary root lives for the whole run and every
// case copies from the same folders; a static local is initialised only once even with several
// threads.
const Templates& templates() {
  static const Templates* made = [] {
    auto* t = new Templates;
    t->vault = t->root.root() / "vault";
    t->no_vault = t->root.root() / "no-vault";
    t->empty = t->root.root() / "empty";
    t->killed_before_staging = t->root.root() / "killed-before-staging";
    t->killed_before_vault = t->root.root() / "killed-before-vault";
    t->interrupted = t->root.root() / "interrupted";
    {
      // The vault template is made through the real commands with kOld, kGroups0 and kSettings0,
      // and the unlocked session's key bytes are kept so CaseFolder can unlock a copy without
      // deriving the key again.
      FakeApp app(t->vault);
      AppState state;
      EXPECT_EQ(ok_json(dispatch(app, &state, "set_master_password", password_args(kOld))), "null");
      EXPECT_EQ(ok_json(dispatch(app, &state, "save_groups", groups_args(kGroups0))), "null");
      EXPECT_EQ(ok_json(dispatch(app, &state, "save_settings", settings_args(kSettings0))), "null");
      AppState::Guard guard = state.lock();
      std::copy_n(guard.session()->bytes().begin(), SessionKey::kSize, t->key.begin());
    }
    // no_vault is the same folder without data.enc; empty is a data directory that exists with
    // nothing in it.
    copy_folder(t->vault, t->no_vault);
    fs::remove(t->no_vault / "data.enc");
    fs::create_directories(t->empty);
    {
      // A scratch copy goes through a real change from kOld to kNew, and its new auth.json and
      // data.enc are placed into copies of the untouched vault: only auth.next.tmp written, the
      // verifier staged with the new vault in data.tmp, and the new vault in place with the
      // verifier still staged.
      const fs::path scratch = t->root.root() / "scratch";
      copy_folder(t->vault, scratch);
      FakeApp app(scratch);
      AppState state;
      EXPECT_EQ(ok_json(dispatch(app, &state, "change_master_password", change_args(kOld, kNew))),
                "null");
      // The files the change made, each where it stood when the change was killed.
      copy_folder(t->vault, t->killed_before_staging);
      fs::copy_file(scratch / "auth.json", t->killed_before_staging / "auth.next.tmp");
      copy_folder(t->vault, t->killed_before_vault);
      fs::copy_file(scratch / "auth.json", t->killed_before_vault / "auth.next.json");
      fs::copy_file(scratch / "data.enc", t->killed_before_vault / "data.tmp");
      copy_folder(t->vault, t->interrupted);
      fs::copy_file(scratch / "data.enc", t->interrupted / "data.enc",
                    fs::copy_options::overwrite_existing);
      fs::copy_file(scratch / "auth.json", t->interrupted / "auth.next.json");
      // After those copies the scratch vault gets kGroups1 and is exported under "backup
      // password", so the backup carries groups that differ from every template; the scratch
      // folder is then removed.
      EXPECT_EQ(ok_json(dispatch(app, &state, "save_groups", groups_args(kGroups1))), "null");
      json::Value text = parse(
          ok_json(dispatch(app, &state, "export_data", R"({"exportPassword":"backup password"})")));
      t->backup = text.as_string();
      fs::remove_all(scratch);
    }
    return t;
  }();
  return *made;
}

// Copies a template into the case's own folder; when unlocked, it stores the template key with the
// stamp of the copy's data.enc, or no stamp where there is no vault file, as an unlock would leave
// them.
CaseFolder::CaseFolder(const fs::path& start, bool unlocked)
    : dir(folder.root() / "data"), app(dir) {
  copy_folder(start, dir);
  if (unlocked) {
    SessionKey key;
    std::copy(templates().key.begin(), templates().key.end(), key.bytes().begin());
    // As an unlock leaves it: the key with the stamp of the vault it was derived for.
    std::optional<VaultStamp> seen;
    if (fs::exists(dir / "data.enc")) {
      auto stamp = read_vault_stamp(dir / "data.enc");
      EXPECT_TRUE(stamp);
      seen = stamp ? std::optional<VaultStamp>(*stamp) : std::nullopt;
    }
    EXPECT_TRUE(store_session_key(state, std::move(key), std::move(seen)));
  }
}

void expect_same_groups(const std::string& answer, const std::string& expected) {
  auto seen = groups_from_slice(answer);
  ASSERT_TRUE(seen) << answer;
  EXPECT_EQ(*seen, *groups_from_slice(expected)) << answer;
}

// A fresh state and handle read the folder as a restart would; with no expected password only "not
// set" is checked, otherwise the refused password is tried first, then the expected one unlocks
// and the groups and, if given, the settings are compared.
void expect_fresh_state(const fs::path& dir, const VaultState& expected) {
  FakeApp app(dir);
  AppState state;
  if (!expected.password) {
    EXPECT_EQ(ok_json(dispatch(app, &state, "is_master_password_set")), "false");
    return;
  }
  if (expected.refused != nullptr) {
    EXPECT_EQ(
        ok_json(dispatch(app, &state, "verify_master_password", password_args(expected.refused))),
        "false")
        << expected.refused;
  }
  ASSERT_EQ(ok_json(dispatch(app, &state, "verify_master_password",
                             password_args(expected.password->c_str()))),
            "true")
      << *expected.password;
  expect_same_groups(ok_json(dispatch(app, &state, "get_groups")), expected.groups);
  if (expected.settings) {
    EXPECT_EQ(parse(ok_json(dispatch(app, &state, "get_settings"))), parse(*expected.settings));
  }
}

// Makes a case name usable in a test name: each byte that is not a letter or digit becomes '_', so
// "killed before vault" gives "killed_before_vault".
std::string test_name_of(const char* name) {
  std::string out;
  for (const char c : std::string(name)) {
    out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return out;
}

// Lists every entry except the three data files and the lock folder, so a case can show that no
// temporary or staged file was left behind.
std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != "auth.json" && name != "data.enc" && name != "settings.json" &&
        name != kLockFolderName) {
      names.push_back(name);
    }
  }
  return names;
}

}  // namespace pavix::testing_support
