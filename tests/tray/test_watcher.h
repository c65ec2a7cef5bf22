// A StatusNotifierWatcher of our own on a private bus: it takes the name, accepts items and
// remembers who registered what. It can leave and come back, as a restarting panel does.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace pavix::tray_test {

struct Registration {
  std::string sender;   // the item's unique connection name
  std::string service;  // what it registered: a bus name, or an object path on sender
};

class TestWatcher {
 public:
  explicit TestWatcher(GDBusConnection* connection);
  ~TestWatcher();
  TestWatcher(const TestWatcher&) = delete;
  TestWatcher& operator=(const TestWatcher&) = delete;

  // Takes the watcher's name and waits until the bus confirms it.
  void appear();
  void vanish();

  // Every registration since the last appear(), in order.
  const std::vector<Registration>& registrations() const {
    return registrations_;
  }

  void handle_call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  GVariant* property(const gchar* name) const;

 private:
  GDBusConnection* connection_;
  guint object_ = 0;
  guint name_ = 0;
  bool owned_ = false;
  std::vector<Registration> registrations_;
};

// Runs the default main context until done() holds or timeout_ms passed; gives done().
template <typename Done>
bool iterate_until(Done done, int timeout_ms = 15000) {
  gint64 end = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end) {
      return false;
    }
    if (!g_main_context_iteration(nullptr, FALSE)) {
      g_usleep(10000);
    }
  }
  return true;
}

}  // namespace pavix::tray_test
