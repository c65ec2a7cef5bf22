// The com.canonical.dbusmenu exporter: a root with the entries as its children, layout and
// properties on request, "clicked" events to the callback. The menu never changes, so the
// revision stays 1 and no update signal is ever sent.
#include "shell/gio.dbusmenu.h"

namespace pavix::shell {
namespace {

// Sent with every GetLayout reply; the menu never changes, so it never moves.
constexpr guint32 kRevision = 1;

// The interface is declared whole, including the signals this exporter never emits and the methods
// that only answer fixed values.
constexpr const char* kIntrospection = R"xml(<node>
 <interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
   <arg type="i" name="parentId" direction="in"/>
   <arg type="i" name="recursionDepth" direction="in"/>
   <arg type="as" name="propertyNames" direction="in"/>
   <arg type="u" name="revision" direction="out"/>
   <arg type="(ia{sv}av)" name="layout" direction="out"/>
  </method>
  <method name="GetGroupProperties">
   <arg type="ai" name="ids" direction="in"/>
   <arg type="as" name="propertyNames" direction="in"/>
   <arg type="a(ia{sv})" name="properties" direction="out"/>
  </method>
  <method name="GetProperty">
   <arg type="i" name="id" direction="in"/>
   <arg type="s" name="name" direction="in"/>
   <arg type="v" name="value" direction="out"/>
  </method>
  <method name="Event">
   <arg type="i" name="id" direction="in"/>
   <arg type="s" name="eventId" direction="in"/>
   <arg type="v" name="data" direction="in"/>
   <arg type="u" name="timestamp" direction="in"/>
  </method>
  <method name="EventGroup">
   <arg type="a(isvu)" name="events" direction="in"/>
   <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <method name="AboutToShow">
   <arg type="i" name="id" direction="in"/>
   <arg type="b" name="needUpdate" direction="out"/>
  </method>
  <method name="AboutToShowGroup">
   <arg type="ai" name="ids" direction="in"/>
   <arg type="ai" name="updatesNeeded" direction="out"/>
   <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated">
   <arg type="a(ia{sv})" name="updatedProps"/>
   <arg type="a(ias)" name="removedProps"/>
  </signal>
  <signal name="LayoutUpdated">
   <arg type="u" name="revision"/>
   <arg type="i" name="parent"/>
  </signal>
  <signal name="ItemActivationRequested">
   <arg type="i" name="id"/>
   <arg type="u" name="timestamp"/>
  </signal>
 </interface>
</node>)xml";

GDBusInterfaceInfo* interface_info() {
  // The XML is parsed on the first call and kept for the rest of the process; it holds one
  // interface, hence index 0.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return node->interfaces[0];
}

// An empty list of names asks for every property.
bool wanted(GVariant* names, const char* name) {
  // A null list comes from GetProperty, which builds every property and looks one up afterwards.
  if (names == nullptr || g_variant_n_children(names) == 0) {
    return true;
  }
  GVariantIter iter;
  const gchar* each = nullptr;
  g_variant_iter_init(&iter, names);
  // "&s" borrows each string from names without copying it.
  while (g_variant_iter_next(&iter, "&s", &each)) {
    if (g_strcmp0(each, name) == 0) {
      return true;
    }
  }
  return false;
}

void invalid_id(GDBusMethodInvocation* invocation, int id) {
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                        "no menu item with id %d", id);
}

}  // namespace

DbusMenu::DbusMenu(std::vector<MenuItem> items, std::function<void(const std::string&)> clicked)
    : items_(std::move(items)), clicked_(std::move(clicked)) {}

DbusMenu::~DbusMenu() {
  unexport();
}

std::expected<void, std::string> DbusMenu::export_on(GDBusConnection* connection,
                                                     const char* path) {
  // GDBus keeps a pointer to the vtable while the object is registered, so it is static; the null
  // setter slot leaves every property read-only.
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        static_cast<DbusMenu*>(data)->handle_call(method, parameters, invocation);
      },
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
         gpointer data) { return static_cast<DbusMenu*>(data)->property(name); },
      nullptr,
      {}};
  GError* error = nullptr;
  // this is the user data with no free function, so the menu must outlive the registration; the
  // destructor unexports.
  registration_ = g_dbus_connection_register_object(connection, path, interface_info(), &vtable,
                                                    this, nullptr, &error);
  if (registration_ == 0) {
    // The message is copied before the error is freed.
    std::string text = error != nullptr ? error->message : "cannot export the menu";
    g_clear_error(&error);
    return std::unexpected(text);
  }
  // A reference to the connection is kept so unexport can unregister on it later.
  connection_ = G_DBUS_CONNECTION(g_object_ref(connection));
  return {};
}

void DbusMenu::unexport() {
  // A registration of 0 means not exported, which keeps unexport safe to call twice.
  if (registration_ != 0) {
    g_dbus_connection_unregister_object(connection_, registration_);
    registration_ = 0;
  }
  g_clear_object(&connection_);
}

bool DbusMenu::known(int id) const {
  // Id 0 is the root and ids 1 to size are the entries: with three entries 0 to 3 are known, while
  // -1 and 4 are not.
  return id >= 0 && static_cast<size_t>(id) <= items_.size();
}

GVariant* DbusMenu::item_properties(int id, GVariant* names) const {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  // The root carries only "children-display" = "submenu", which marks it as holding the entries.
  if (id == 0) {
    if (wanted(names, "children-display")) {
      g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
    }
    return g_variant_builder_end(&props);
  }
  // Entry id n is items_[n - 1]; callers check known(id) first.
  const MenuItem& item = items_[static_cast<size_t>(id - 1)];
  if (wanted(names, "label")) {
    g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(item.text.c_str()));
  }
  if (wanted(names, "enabled")) {
    g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(item.enabled));
  }
  if (wanted(names, "visible")) {
    g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_builder_end(&props);
}

GVariant* DbusMenu::layout(int id, int depth, GVariant* names) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  // A depth of -1 means all levels; the entries have no children of their own.
  if (id == 0 && depth != 0) {
    for (size_t i = 0; i < items_.size(); ++i) {
      g_variant_builder_add(&children, "v", layout(static_cast<int>(i + 1), depth - 1, names));
    }
  }
  // "@a{sv}" takes the floating dictionary from item_properties, and the children builder is
  // consumed here.
  return g_variant_new("(i@a{sv}av)", id, item_properties(id, names), &children);
}

bool DbusMenu::deliver(int id, const gchar* event_id) {
  if (!known(id)) {
    return false;
  }
  // Only "clicked" on an entry reaches the callback, with that entry's id string; other events,
  // and any event on the root, are accepted and ignored.
  if (id != 0 && g_strcmp0(event_id, "clicked") == 0 && clicked_) {
    clicked_(items_[static_cast<size_t>(id - 1)].id);
  }
  return true;
}

void DbusMenu::handle_call(const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation) {
  std::string_view name = method;
  if (name == "GetLayout") {
    gint32 parent = 0;
    gint32 depth = 0;
    GVariant* names = nullptr;
    // "@as" hands back a reference of its own, so names is released on both paths.
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
    if (!known(parent)) {
      g_variant_unref(names);
      invalid_id(invocation, parent);
      return;
    }
    GVariant* tree = layout(parent, depth, names);
    g_variant_unref(names);
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(u@(ia{sv}av))", kRevision, tree));
    return;
  }
  if (name == "GetGroupProperties") {
    GVariant* ids = nullptr;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids, &names);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    gsize count = 0;
    // The fixed array is a view into ids and is read before ids is released.
    const auto* list =
        static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
    for (gsize i = 0; i < count; ++i) {
      // Unknown ids are left out of the answer rather than failing the call.
      if (known(list[i])) {
        g_variant_builder_add(&out, "(i@a{sv})", list[i], item_properties(list[i], names));
      }
    }
    g_variant_unref(ids);
    g_variant_unref(names);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
    return;
  }
  if (name == "GetProperty") {
    gint32 id = 0;
    const gchar* property = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &property);
    if (!known(id)) {
      invalid_id(invocation, id);
      return;
    }
    // All properties are built and the one asked for is looked up, so a property the item lacks,
    // such as "label" on the root, gets an error.
    GVariant* props = item_properties(id, nullptr);
    GVariant* value = g_variant_lookup_value(props, property, nullptr);
    // Sinking and releasing the floating dictionary frees it; value keeps its own reference.
    g_variant_unref(g_variant_ref_sink(props));
    if (value == nullptr) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "no property %s", property);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    g_variant_unref(value);
    return;
  }
  if (name == "Event") {
    gint32 id = 0;
    const gchar* event_id = nullptr;
    // Null pointers skip the data and timestamp; "&s" borrows event_id from parameters.
    g_variant_get(parameters, "(i&svu)", &id, &event_id, nullptr, nullptr);
    if (!known(id)) {
      invalid_id(invocation, id);
      return;
    }
    // Answer first: "quit" ends the loop, and the caller should not wait for a reply in vain.
    std::string event = event_id;
    g_dbus_method_invocation_return_value(invocation, nullptr);
    deliver(id, event.c_str());
    return;
  }
  if (name == "EventGroup") {
    GVariant* events = g_variant_get_child_value(parameters, 0);
    // Event ids are copied for the same reason: the group is answered before any is delivered.
    std::vector<std::pair<gint32, std::string>> pending;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    GVariantIter iter;
    gint32 id = 0;
    const gchar* event_id = nullptr;
    g_variant_iter_init(&iter, events);
    while (g_variant_iter_next(&iter, "(i&svu)", &id, &event_id, nullptr, nullptr)) {
      if (known(id)) {
        pending.emplace_back(id, event_id);
      } else {
        g_variant_builder_add(&errors, "i", id);
      }
    }
    g_variant_unref(events);
    // With no known id at all the call fails, naming the last id read (0 for an empty group); the
    // unused error list is cleared.
    if (pending.empty()) {
      g_variant_builder_clear(&errors);
      invalid_id(invocation, id);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    for (const auto& [each_id, each_event] : pending) {
      deliver(each_id, each_event.c_str());
    }
    return;
  }
  if (name == "AboutToShow") {
    gint32 id = 0;
    g_variant_get(parameters, "(i)", &id);
    if (!known(id)) {
      invalid_id(invocation, id);
      return;
    }
    // The menu never changes, so no update is ever needed.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    return;
  }
  if (name == "AboutToShowGroup") {
    GVariant* ids = nullptr;
    g_variant_get(parameters, "(@ai)", &ids);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gsize count = 0;
    const auto* list =
        static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
    for (gsize i = 0; i < count; ++i) {
      // Unknown ids go to idErrors; updatesNeeded is always empty.
      if (!known(list[i])) {
        g_variant_builder_add(&errors, "i", list[i]);
      }
    }
    g_variant_unref(ids);
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(@aiai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0), &errors));
    return;
  }
  // Any method name not handled above is answered with UnknownMethod.
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                        "unknown method %s", method);
}

GVariant* DbusMenu::property(const gchar* name) {
  std::string_view which = name;
  // Every property is a constant; a name not listed falls through to nullptr, so no value is
  // given.
  if (which == "Version") {
    return g_variant_new_uint32(3);
  }
  if (which == "TextDirection") {
    return g_variant_new_string("ltr");
  }
  if (which == "Status") {
    return g_variant_new_string("normal");
  }
  if (which == "IconThemePath") {
    // An empty string array names no extra icon folder.
    return g_variant_new_strv(nullptr, 0);
  }
  return nullptr;
}

}  // namespace pavix::shell
