// The tray as a StatusNotifierItem on the session bus, with its menu over dbusmenu: what
// today's panels show, on X11 and Wayland alike. gio only.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/gio.dbusmenu.h"
#include "shell/tray_pixmap.h"

namespace pavix::shell {

inline constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kItemPath = "/StatusNotifierItem";
inline constexpr const char* kMenuPath = "/MenuBar";

struct StatusNotifierSpec {
  std::string id;
  std::string title;
  std::string tooltip;
  std::string icon_name;
  std::string icon_theme_path;  // empty: the icon is in the system's themes
  std::vector<IconPixmap> pixmaps;
  std::vector<MenuItem> menu;
};

struct StatusNotifierHandlers {
  std::function<void()> activate;
  std::function<void(const std::string&)> menu_clicked;
  // A watcher accepted the item (again, after a panel restart).
  std::function<void()> registered;
};

// Whether a watcher owns its name now; false when the bus cannot be asked.
bool status_notifier_watcher_present(GDBusConnection* connection);

class StatusNotifierItem {
 public:
  // Exports the item and its menu and registers with every watcher that owns its name, now or
  // later. The handlers run on the calling thread's main context.
  static std::expected<std::unique_ptr<StatusNotifierItem>, std::string> start(
      GDBusConnection* connection, StatusNotifierSpec spec, StatusNotifierHandlers handlers);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // Leaves the bus: the watcher drops the item when the name goes. Idempotent.
  void withdraw();

  // For the vtable's trampolines.
  void handle_call(const gchar* method, GDBusMethodInvocation* invocation);
  GVariant* property(const gchar* name) const;

 private:
  StatusNotifierItem(GDBusConnection* connection, StatusNotifierSpec spec,
                     StatusNotifierHandlers handlers);
  void try_register();
  GVariant* pixmaps() const;

  GDBusConnection* connection_;
  StatusNotifierSpec spec_;
  StatusNotifierHandlers handlers_;
  DbusMenu menu_;
  std::string service_;
  guint registration_ = 0;
  guint own_id_ = 0;
  guint watch_id_ = 0;
  bool name_owned_ = false;
  bool watcher_present_ = false;
  GCancellable* pending_ = nullptr;
};

}  // namespace pavix::shell
