// A flat menu served over com.canonical.dbusmenu, for status-notifier hosts to draw. gio only.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "shell/app_shell.h"

namespace pavix::shell {

class DbusMenu {
 public:
  // clicked receives the entry's id; it runs on the thread of the connection's main context.
  DbusMenu(std::vector<MenuItem> items, std::function<void(const std::string&)> clicked);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  std::expected<void, std::string> export_on(GDBusConnection* connection, const char* path);
  void unexport();

  // Method calls, public for the vtable's trampoline.
  void handle_call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  GVariant* property(const gchar* name);

 private:
  GVariant* item_properties(int id, GVariant* names) const;
  GVariant* layout(int id, int depth, GVariant* names) const;
  bool known(int id) const;
  bool deliver(int id, const gchar* event_id);

  std::vector<MenuItem> items_;  // entry i has the layout id i + 1; 0 is the root
  std::function<void(const std::string&)> clicked_;
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
};

}  // namespace pavix::shell
