// org.kde.StatusNotifierItem: the properties panels read, Activate for the left click, the
// registration with the watcher whenever its name appears, and a clean withdrawal.
#include "shell/gio.status_notifier.h"

#include <unistd.h>

namespace pavix::shell {
namespace {

// Object path of the watcher; the bus name and the interface name are both kWatcherName.
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// Limit in milliseconds for the NameHasOwner query and for each RegisterStatusNotifierItem call.
constexpr int kCallTimeoutMs = 2000;

// Every property declared here is answered by property() under the same name, and the four methods
// all reach handle_call; a property added here also needs a branch there.
constexpr const char* kIntrospection = R"xml(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <method name="ContextMenu">
   <arg name="x" type="i" direction="in"/>
   <arg name="y" type="i" direction="in"/>
  </method>
  <method name="Activate">
   <arg name="x" type="i" direction="in"/>
   <arg name="y" type="i" direction="in"/>
  </method>
  <method name="SecondaryActivate">
   <arg name="x" type="i" direction="in"/>
   <arg name="y" type="i" direction="in"/>
  </method>
  <method name="Scroll">
   <arg name="delta" type="i" direction="in"/>
   <arg name="orientation" type="s" direction="in"/>
  </method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
 </interface>
</node>)xml";

// Parsed on the first call and kept for the life of the process; the XML declares one interface,
// so index 0 is it.
GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return node->interfaces[0];
}

// An empty a(iiay), for the pixmap properties this item never fills.
GVariant* no_pixmaps() {
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

}  // namespace

// Blocks the caller for up to kCallTimeoutMs while the bus daemon answers.
bool status_notifier_watcher_present(GDBusConnection* connection) {
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  // No reply (no bus, or a timeout): the error is not collected, so this reads as absent.
  if (reply == nullptr) {
    return false;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// Takes its own reference on the connection, dropped in the destructor. menu_ is built from spec_
// and handlers_ after they were moved in, which relies on those members being declared before
// menu_. With pid 4242 the name is "org.kde.StatusNotifierItem-4242-1".
StatusNotifierItem::StatusNotifierItem(GDBusConnection* connection, StatusNotifierSpec spec,
                                       StatusNotifierHandlers handlers)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))),
      spec_(std::move(spec)),
      handlers_(std::move(handlers)),
      menu_(spec_.menu, handlers_.menu_clicked),
      service_("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1") {}

// Exports the item object, then the menu, then asks for the name and watches for the watcher. On
// an early error the returned unique_ptr destroys the item, and withdraw() undoes whatever was
// already set up.
std::expected<std::unique_ptr<StatusNotifierItem>, std::string> StatusNotifierItem::start(
    GDBusConnection* connection, StatusNotifierSpec spec, StatusNotifierHandlers handlers) {
  std::unique_ptr<StatusNotifierItem> item(
      new StatusNotifierItem(connection, std::move(spec), std::move(handlers)));
  // One static vtable for every item; the user data passed at registration selects the instance.
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
         GDBusMethodInvocation* invocation, gpointer data) {
        // The method arguments are dropped: no method here uses its coordinates or scroll delta.
        static_cast<StatusNotifierItem*>(data)->handle_call(method, invocation);
      },
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
         gpointer data) { return static_cast<StatusNotifierItem*>(data)->property(name); },
      nullptr,
      {}};
  GError* error = nullptr;
  // A registration id of 0 means the export failed.
  item->registration_ = g_dbus_connection_register_object(connection, kItemPath, interface_info(),
                                                          &vtable, item.get(), nullptr, &error);
  if (item->registration_ == 0) {
    std::string text = error != nullptr ? error->message : "cannot export the tray item";
    g_clear_error(&error);
    return std::unexpected(text);
  }
  // Exported at kMenuPath, the same path the Menu property reports.
  if (auto exported = item->menu_.export_on(connection, kMenuPath); !exported) {
    return std::unexpected(exported.error());
  }

  // DO_NOT_QUEUE makes a taken name fail at once, through the lost callback, instead of waiting in
  // line.
  item->own_id_ = g_bus_own_name_on_connection(
      connection, item->service_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      [](GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<StatusNotifierItem*>(data);
        self->name_owned_ = true;
        self->try_register();
      },
      [](GDBusConnection* bus, const gchar*, gpointer data) {
        // The per-process name is taken: the watcher also accepts our unique name.
        auto* self = static_cast<StatusNotifierItem*>(data);
        // A null bus means the connection closed. If the name was already owned, this is a later
        // loss, and service_ keeps the name that was registered.
        if (bus == nullptr || self->name_owned_) {
          return;
        }
        // The fallback is the connection's unique name, such as ":1.42", which the watcher also
        // accepts.
        self->service_ = g_dbus_connection_get_unique_name(bus);
        self->name_owned_ = true;
        self->try_register();
      },
      item.get(), nullptr);
  // Appears at start when a panel runs, and again whenever a panel (re)starts.
  item->watch_id_ = g_bus_watch_name_on_connection(
      connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        // Each appearance of the watcher, including one after a panel restart, triggers a fresh
        // registration.
        auto* self = static_cast<StatusNotifierItem*>(data);
        self->watcher_present_ = true;
        self->try_register();
      },
      [](GDBusConnection*, const gchar*, gpointer data) {
        // Only the flag is cleared; the next appearance registers again.
        static_cast<StatusNotifierItem*>(data)->watcher_present_ = false;
      },
      item.get(), nullptr);
  return item;
}

// withdraw() still needs connection_, so the reference is dropped only after it.
StatusNotifierItem::~StatusNotifierItem() {
  withdraw();
  g_clear_object(&connection_);
}

void StatusNotifierItem::try_register() {
  // Both callbacks call this, so the registration goes out once the second of the two conditions
  // holds.
  if (!name_owned_ || !watcher_present_) {
    return;
  }
  // Cancels an older call still in flight, so only the newest reply can run the registered
  // handler.
  if (pending_ != nullptr) {
    g_cancellable_cancel(pending_);
    g_clear_object(&pending_);
  }
  pending_ = g_cancellable_new();
  g_dbus_connection_call(
      connection_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
      g_variant_new("(s)", service_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
      pending_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // Nothing on self is touched before this check, because a cancelled call may belong to an
        // item that is already destroyed.
        if (reply == nullptr) {
          // Cancelled means the item is gone or a newer registration is under way; a refusal
          // leaves the item waiting for the next watcher.
          g_clear_error(&error);
          return;
        }
        g_variant_unref(reply);
        auto* self = static_cast<StatusNotifierItem*>(data);
        // The registered handler is optional.
        if (self->handlers_.registered) {
          self->handlers_.registered();
        }
      },
      this);
}

void StatusNotifierItem::withdraw() {
  // connection_ is null only once the destructor has dropped it. Repeated calls still get through
  // here, but the zeroed ids and pending_ make them repeat only the flush.
  if (connection_ == nullptr) {
    return;
  }
  // Cancelled first, so a reply arriving during withdrawal cannot run the registered handler.
  if (pending_ != nullptr) {
    g_cancellable_cancel(pending_);
    g_clear_object(&pending_);
  }
  if (watch_id_ != 0) {
    g_bus_unwatch_name(watch_id_);
    watch_id_ = 0;
  }
  if (own_id_ != 0) {
    g_bus_unown_name(own_id_);
    own_id_ = 0;
  }
  // The menu is unexported before the item object, the reverse of the order in start().
  menu_.unexport();
  if (registration_ != 0) {
    g_dbus_connection_unregister_object(connection_, registration_);
    registration_ = 0;
  }
  // The process may end right after: the name's release must reach the bus first.
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

void StatusNotifierItem::handle_call(const gchar* method, GDBusMethodInvocation* invocation) {
  // Every method, including ContextMenu and Scroll, gets an empty reply before any handler runs,
  // so the caller is never kept waiting on the handler.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // A left click; the other gestures have no meaning here (the menu comes over dbusmenu).
  if (g_strcmp0(method, "Activate") == 0 && handlers_.activate) {
    handlers_.activate();
  }
}

// One (width, height, ARGB bytes) entry per spec pixmap; with no pixmaps the result is an empty
// array.
GVariant* StatusNotifierItem::pixmaps() const {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const IconPixmap& pixmap : spec_.pixmaps) {
    g_variant_builder_add(
        &builder, "(ii@ay)", pixmap.width, pixmap.height,
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.argb.data(), pixmap.argb.size(), 1));
  }
  return g_variant_builder_end(&builder);
}

// Returns a new floating value on each read, which GDBus consumes.
GVariant* StatusNotifierItem::property(const gchar* name) const {
  std::string_view which = name;
  if (which == "Category") {
    return g_variant_new_string("ApplicationStatus");
  }
  if (which == "Id") {
    return g_variant_new_string(spec_.id.c_str());
  }
  if (which == "Title") {
    return g_variant_new_string(spec_.title.c_str());
  }
  if (which == "Status") {
    return g_variant_new_string("Active");
  }
  if (which == "WindowId") {
    return g_variant_new_int32(0);
  }
  if (which == "IconThemePath") {
    return g_variant_new_string(spec_.icon_theme_path.c_str());
  }
  if (which == "Menu") {
    return g_variant_new_object_path(kMenuPath);
  }
  if (which == "ItemIsMenu") {
    return g_variant_new_boolean(FALSE);
  }
  if (which == "IconName") {
    return g_variant_new_string(spec_.icon_name.c_str());
  }
  if (which == "IconPixmap") {
    return pixmaps();
  }
  // These names are always read as empty strings here.
  if (which == "OverlayIconName" || which == "AttentionIconName" || which == "AttentionMovieName") {
    return g_variant_new_string("");
  }
  if (which == "OverlayIconPixmap" || which == "AttentionIconPixmap") {
    return no_pixmaps();
  }
  if (which == "ToolTip") {
    // The tooltip tuple is icon name, pixmaps, title and text: the tooltip string fills the title
    // slot and the text stays empty.
    return g_variant_new("(s@a(iiay)ss)", spec_.icon_name.c_str(), no_pixmaps(),
                         spec_.tooltip.c_str(), "");
  }
  // A name not matched above yields nullptr.
  return nullptr;
}

}  // namespace pavix::shell
