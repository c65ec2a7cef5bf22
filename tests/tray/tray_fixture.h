// A private session bus per test (GTestDBus), our watcher on it, and calls to the item the
// program registered.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app_process.h"
#include "test_watcher.h"

namespace pavix::tray_test {

class TrayFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The launched program's environment beyond the private folders (display variables).
  virtual std::map<std::string, std::string> display_environment() {
    return {};
  }
  void start_app();
  // Waits for the n-th registration since the watcher last appeared.
  bool registered(size_t count = 1);

  // A method of the registered item's objects; nullptr (and a test failure) on error.
  GVariant* call_item(const char* path, const char* interface, const char* method,
                      GVariant* parameters, const char* reply_type);
  GVariant* item_properties();
  void activate();
  std::string menu_path();
  // The menu's entries in layout order: (id, label).
  std::vector<std::pair<int, std::string>> menu_entries();
  void click_menu(int id);

  void restore_display();

  std::string display_;
  GTestDBus* bus_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  std::unique_ptr<TestWatcher> watcher_;
  std::unique_ptr<AppProcess> app_;
};

}  // namespace pavix::tray_test
