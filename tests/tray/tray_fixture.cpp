// The fixture's bus, launch and item calls.
#include "tray_fixture.h"

#include <iostream>

namespace pavix::tray_test {

// DISPLAY is saved before g_test_dbus_up() clears it. An unset DISPLAY is saved as an empty
// string.
void TrayFixture::SetUp() {
  // Up points DBUS_SESSION_BUS_ADDRESS, which the program inherits, at the private bus; it
  // also unsets DISPLAY, which the program needs.
  const gchar* display = g_getenv("DISPLAY");
  display_ = display != nullptr ? display : "";
  bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus_);
  // Puts DISPLAY back right after the bus comes up, so the program launched later inherits both
  // the private bus and the display.
  restore_display();
  GError* error = nullptr;
  // The message-bus flag sends Hello, giving this connection a unique name with which TestWatcher
  // can own the watcher name.
  connection_ = g_dbus_connection_new_for_address_sync(
      g_test_dbus_get_bus_address(bus_),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  ASSERT_NE(connection_, nullptr) << (error != nullptr ? error->message : "");
  // The watcher starts absent; each test decides when, or whether, to call appear().
  watcher_ = std::make_unique<TestWatcher>(connection_);
}

// An empty saved value means DISPLAY was unset at SetUp, and it stays unset.
void TrayFixture::restore_display() {
  if (!display_.empty()) {
    g_setenv("DISPLAY", display_.c_str(), TRUE);
  }
}

// Teardown order matters. The program stops while its bus still exists. The watcher unregisters
// while the connection is open. The connection closes before the bus goes down.
void TrayFixture::TearDown() {
  if (HasFailure() && app_) {
    std::cerr << "the program's standard error:\n" << app_->stderr_text() << "\n";
  }
  app_.reset();
  watcher_.reset();
  if (connection_ != nullptr) {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_clear_object(&connection_);
  }
  if (bus_ != nullptr) {
    g_test_dbus_down(bus_);
    g_clear_object(&bus_);
    restore_display();
  }
}

// display_environment() is the subclass's hook: {} on X11, the Wayland variables in WaylandTray. A
// failed start() ends only this helper, not the calling test.
void TrayFixture::start_app() {
  app_ = std::make_unique<AppProcess>(display_environment());
  ASSERT_TRUE(app_->start());
}

// ">=" lets extra registrations also satisfy the wait. It gives up after iterate_until's default
// 15 s.
bool TrayFixture::registered(size_t count) {
  return iterate_until([&] { return watcher_->registrations().size() >= count; });
}

// Targets the newest registration, which after a watcher restart is the re-registration. For
// example, a service "/StatusNotifierItem" is called on the registering connection's unique name,
// while a bus-name service is called directly. A null reply_type skips the reply type check, and
// each call waits at most 5 s.
GVariant* TrayFixture::call_item(const char* path, const char* interface, const char* method,
                                 GVariant* parameters, const char* reply_type) {
  if (watcher_->registrations().empty()) {
    ADD_FAILURE() << "no item registered";
    return nullptr;
  }
  const Registration& item = watcher_->registrations().back();
  // A service that is a path names an object on the registering connection.
  std::string name = item.service.starts_with('/') ? item.sender : item.service;
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(connection_, name.c_str(), path, interface, method, parameters,
                                  reply_type != nullptr ? G_VARIANT_TYPE(reply_type) : nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (reply == nullptr) {
    ADD_FAILURE() << method << ": " << (error != nullptr ? error->message : "");
    g_clear_error(&error);
  }
  return reply;
}

GVariant* TrayFixture::item_properties() {
  GVariant* reply = call_item("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                              g_variant_new("(s)", "org.kde.StatusNotifierItem"), "(a{sv})");
  if (reply == nullptr) {
    return nullptr;
  }
  // GetAll replies with a one-element tuple; the dictionary is unwrapped and handed to the caller
  // to unref.
  GVariant* all = g_variant_get_child_value(reply, 0);
  g_variant_unref(reply);
  return all;
}

void TrayFixture::activate() {
  // Activate takes the click's x and y, both passed as 0.
  GVariant* reply = call_item("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                              g_variant_new("(ii)", 0, 0), nullptr);
  if (reply != nullptr) {
    g_variant_unref(reply);
  }
}

// Reads the item's Menu property anew on each call. It falls back to "/" when the properties or
// the key are missing.
std::string TrayFixture::menu_path() {
  GVariant* properties = item_properties();
  if (properties == nullptr) {
    return "/";
  }
  const gchar* menu = nullptr;
  EXPECT_TRUE(g_variant_lookup(properties, "Menu", "&o", &menu));
  std::string path = menu != nullptr ? menu : "/";
  g_variant_unref(properties);
  return path;
}

// GetLayout is called with parent 0, depth -1 and an empty property list. Only the root's direct
// children are read, each a variant wrapping (id, properties, children). An entry without a label
// gets "".
std::vector<std::pair<int, std::string>> TrayFixture::menu_entries() {
  std::vector<std::pair<int, std::string>> entries;
  GVariant* reply =
      call_item(menu_path().c_str(), "com.canonical.dbusmenu", "GetLayout",
                g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), "(u(ia{sv}av))");
  if (reply == nullptr) {
    return entries;
  }
  GVariant* children = nullptr;
  g_variant_get(reply, "(u(i@a{sv}@av))", nullptr, nullptr, nullptr, &children);
  GVariantIter iter;
  GVariant* child = nullptr;
  g_variant_iter_init(&iter, children);
  while (g_variant_iter_next(&iter, "v", &child)) {
    gint32 id = 0;
    GVariant* props = nullptr;
    g_variant_get(child, "(i@a{sv}@av)", &id, &props, nullptr);
    const gchar* label = nullptr;
    g_variant_lookup(props, "label", "&s", &label);
    entries.emplace_back(id, label != nullptr ? label : "");
    g_variant_unref(props);
    g_variant_unref(child);
  }
  g_variant_unref(children);
  g_variant_unref(reply);
  return entries;
}

void TrayFixture::click_menu(int id) {
  // A dbusmenu Event with the "clicked" type, an int32 0 payload and timestamp 0.
  GVariant* reply =
      call_item(menu_path().c_str(), "com.canonical.dbusmenu", "Event",
                g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr);
  if (reply != nullptr) {
    g_variant_unref(reply);
  }
}

}  // namespace pavix::tray_test
