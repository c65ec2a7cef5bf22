// The command driver on a real exFAT file system, mounted through FUSE as Debian mounts it:
// set-up, saves, settings, a password change, restores and a fresh start all work there.
// Needs root, /dev/fuse, a loop device, exfatprogs and exfat-fuse; skipped with a line where
// the machine lacks one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "command_test_support.h"
#include "invoke_process.h"
#include "vault/json/json_writer.h"

namespace pavix {
namespace {

namespace fs = std::filesystem;
using testing_support::driver_data_dir;
using testing_support::InvokeProcess;
using testing_support::TempFolder;

using testing_support::kFalse;
using testing_support::kOk;
using testing_support::kTrue;

using testing_support::quoted;
using testing_support::verify;

// Builds a save_groups request with one group holding one row. quoted escapes the name, so any
// text can serve as a marker.
std::string save(std::string_view name) {
  return R"({"cmd":"save_groups","args":{"groups":[{"id":"g","name":)" + quoted(name) +
         R"(,"columns":[{"id":"c","name":"n"}],"rows":[{"id":"r","cells":{"c":"v"}}]}]}})";
}

std::string import(std::string_view password, std::string_view backup) {
  return R"({"cmd":"import_data","args":{"importPassword":)" + quoted(password) +
         R"(,"rawContent":)" + quoted(backup) + "}}";
}

// The first group's name in a get_groups or import_data answer.
std::string first_group_name(const std::string& answer) {
  // An answer without a non-empty "ok" array returns a marker plus at most the first 200
  // characters of the answer. A failed EXPECT then shows the error text instead of at() throwing.
  json::Value parsed = testing_support::parse(answer);
  if (!parsed.is_object() || !parsed.as_object().contains("ok") ||
      !parsed.as_object().at("ok").is_array() || parsed.as_object().at("ok").as_array().empty()) {
    return "(no groups) " + answer.substr(0, 200);
  }
  return parsed.as_object().at("ok").as_array()[0].as_object().at("name").as_string();
}

// Looks only in the four usual system folders, not along PATH, for a file this process may
// execute.
bool found_tool(const char* name) {
  for (const char* dir : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) {
    if (::access((fs::path(dir) / name).c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

// The command's output is discarded. True only when std::system reports exit status 0.
bool run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// An exFAT image on a loop device, mounted through exfat-fuse for the test's lifetime.
class ExfatMount {
 public:
  // Any step that fails sets why_not_ and returns with mounted_ still false, so the destructor
  // unmounts nothing. It still detaches a loop device that was already attached.
  explicit ExfatMount(const fs::path& root) : image_(root / "exfat.img"), mount_(root / "mnt") {
    fs::create_directories(mount_);
    {
      std::FILE* made = std::fopen(image_.c_str(), "w");
      std::fclose(made);
    }
    // The empty image is grown to 32 << 20 = 33554432 bytes, 32 MiB, before mkfs.exfat formats it.
    fs::resize_file(image_, 32 << 20);
    if (!run("mkfs.exfat " + image_.string())) {
      why_not_ = "mkfs.exfat failed";
      return;
    }
    // "losetup -f --show" attaches the image to the first free loop device and prints that
    // device's path on one line, which is read back here.
    std::FILE* losetup = ::popen(("losetup -f --show " + image_.string()).c_str(), "r");
    char line[256] = {};
    if (losetup == nullptr || std::fgets(line, sizeof line, losetup) == nullptr) {
      why_not_ = "no free loop device";
      if (losetup != nullptr) {
        ::pclose(losetup);
      }
      return;
    }
    ::pclose(losetup);
    loop_ = std::string(line);
    // Strips the trailing newline. For "/dev/loop3\n" the last non-newline character sits at index
    // 9, so erasing from 10 leaves "/dev/loop3".
    loop_.erase(loop_.find_last_not_of("\n") + 1);
    if (!run("mount.exfat-fuse " + loop_ + " " + mount_.string())) {
      why_not_ = "mount.exfat-fuse failed";
      return;
    }
    mounted_ = true;
  }

  // fusermount -u is tried first and plain umount only if it fails. The loop device is detached
  // after either, once one was attached.
  ~ExfatMount() {
    if (mounted_ && !run("fusermount -u " + mount_.string())) {
      run("umount " + mount_.string());
    }
    if (!loop_.empty()) {
      run("losetup -d " + loop_);
    }
  }

  const std::string& why_not() const {
    return why_not_;
  }
  const fs::path& path() const {
    return mount_;
  }

 private:
  fs::path image_;
  fs::path mount_;
  std::string loop_;
  std::string why_not_;
  bool mounted_ = false;
};

// Why this machine cannot mount exFAT through FUSE, or empty where it can.
std::string missing_for_exfat() {
  // Root is checked first, before the device files and tools, because without it no loop device
  // can be attached at all.
  if (::geteuid() != 0) {
    return "not root, so no loop device can be set up";
  }
  if (!fs::exists("/dev/fuse")) {
    return "no /dev/fuse";
  }
  if (!fs::exists("/dev/loop-control")) {
    return "no loop device";
  }
  for (const char* tool : {"mkfs.exfat", "mount.exfat-fuse", "losetup", "fusermount"}) {
    if (!found_tool(tool)) {
      return std::string("no ") + tool;
    }
  }
  return {};
}

// Names ending in ".tmp", and "auth.next.json", are what an interrupted or unfinished write would
// leave in the data folder.
std::vector<std::string> temporary_files_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".tmp" || entry.path().filename() == "auth.next.json") {
      names.push_back(entry.path().filename().string());
    }
  }
  return names;
}

TEST(ExfatFolder, EveryCommandWorksOnARealExfatMount) {
  // The reason is printed on stdout as well, so a skip shows in plain test output.
  if (const std::string missing = missing_for_exfat(); !missing.empty()) {
    std::cout << "[ skipped  ] exFAT through FUSE: " << missing << "\n";
    GTEST_SKIP() << missing;
  }
  TempFolder scratch;
  ExfatMount exfat(scratch.root());
  if (!exfat.why_not().empty()) {
    std::cout << "[ skipped  ] exFAT through FUSE: " << exfat.why_not() << "\n";
    GTEST_SKIP() << exfat.why_not();
  }
  // Two XDG roots on the one exFAT mount: "home" holds the vault that is set up and changed, and
  // "restored" holds the vault made by a first-start restore.
  const fs::path home = exfat.path() / "home";
  const fs::path restored = exfat.path() / "restored";
  std::string backup;
  {
    InvokeProcess driver(home);
    ASSERT_EQ(driver.request(R"({"cmd":"set_master_password","args":{"password":"first"}})"), kOk);
    EXPECT_EQ(driver.request(save("saved")), kOk);
    EXPECT_EQ(driver.request(
                  R"({"cmd":"save_settings","args":{"settings":{"theme":"dark","language":"en",)"
                  R"("auto_lock_enabled":true,"auto_lock_time":7}}})"),
              kOk);
    ASSERT_EQ(driver.request(R"({"cmd":"change_master_password","args":{"currentPassword":"first",)"
                             R"("newPassword":"second"}})"),
              kOk);
    // A successful export answers {"ok":"..."}, and the string inside is the backup text.
    const std::string exported =
        driver.request(R"({"cmd":"export_data","args":{"exportPassword":"backup"}})");
    ASSERT_TRUE(exported.starts_with(R"({"ok":")")) << exported;
    backup = testing_support::parse(exported).as_object().at("ok").as_string();
    // The later save renames the group, so finding "saved" afterwards can only come from restoring
    // the backup.
    EXPECT_EQ(driver.request(save("after the backup")), kOk);
    // Into the unlocked vault: its password stays.
    EXPECT_EQ(first_group_name(driver.request(import("backup", backup))), "saved");
  }
  {
    // A first start restore makes the backup's password the master password.
    InvokeProcess driver(restored);
    EXPECT_EQ(first_group_name(driver.request(import("backup", backup))), "saved");
  }
  // Each tuple gives a root, the password that must open it and one that must be refused. "home"
  // changed from "first" to "second", and "restored" took the backup's password, so "second" fails
  // there.
  for (const auto& [xdg, password, refused] :
       {std::tuple{home, "second", "first"}, std::tuple{restored, "backup", "second"}}) {
    SCOPED_TRACE(xdg.string());
    InvokeProcess fresh(xdg);
    // The wrong password is tried first. It must answer false rather than an error before the
    // right one unlocks.
    EXPECT_EQ(fresh.request(verify(refused)), kFalse);
    ASSERT_EQ(fresh.request(verify(password)), kTrue);
    EXPECT_EQ(first_group_name(fresh.request(R"({"cmd":"get_groups"})")), "saved");
    // No temporary file may remain in either data folder after all the writes on exFAT.
    EXPECT_EQ(temporary_files_in(driver_data_dir(xdg)), std::vector<std::string>{});
  }
  // A fresh process on "home" must read back the saved settings, including auto_lock_time 7.
  InvokeProcess fresh(home);
  EXPECT_EQ(
      fresh.request(R"({"cmd":"get_settings"})"),
      R"({"ok":{"theme":"dark","language":"en","auto_lock_enabled":true,"auto_lock_time":7}})");
}

}  // namespace
}  // namespace pavix
