// The test watcher: org.kde.StatusNotifierWatcher at /StatusNotifierWatcher.
#include "test_watcher.h"

#include <cstdlib>

namespace pavix::tray_test {
namespace {

// Describes the watcher's methods, read-only properties and signals; appear() registers the object
// with this interface.
constexpr const char* kIntrospection = R"xml(<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg name="service" type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg name="service" type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
 </interface>
</node>)xml";

}  // namespace

// Holds its own reference to the connection, released in the destructor after vanish().
TestWatcher::TestWatcher(GDBusConnection* connection)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))) {}

TestWatcher::~TestWatcher() {
  // Name and object go first, while the connection is still referenced.
  vanish();
  g_object_unref(connection_);
}

void TestWatcher::appear() {
  // Parsed once and shared by every watcher in the process; interfaces[0] is its only interface.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  // The lambdas capture nothing, so they convert to the plain function pointers GDBus wants. The
  // watcher arrives through the user-data pointer. The null setter leaves every property
  // read-only.
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        static_cast<TestWatcher*>(data)->handle_call(method, parameters, invocation);
      },
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
         gpointer data) { return static_cast<TestWatcher*>(data)->property(name); },
      nullptr,
      {}};
  // Clearing here makes registrations() and TrayFixture::registered() count only what came after
  // this appearance.
  registrations_.clear();
  // The object is registered before the name is requested, so an item reacting to the new owner
  // finds the object already there.
  object_ = g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher",
                                              node->interfaces[0], &vtable, this, nullptr, nullptr);
  if (object_ == 0) {
    std::abort();
  }
  // The name-acquired callback sets owned_. It runs from the default main context, which
  // iterate_until below drives for up to 5 s. Failure to get the name aborts the whole test
  // process.
  owned_ = false;
  name_ = g_bus_own_name_on_connection(
      connection_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer data) {
        static_cast<TestWatcher*>(data)->owned_ = true;
      },
      nullptr, this, nullptr);
  if (!iterate_until([this] { return owned_; }, 5000)) {
    std::abort();
  }
}

// Each step is skipped when its id is already zero, so calling vanish() twice, or from the
// destructor after a test called it, does nothing the second time.
void TestWatcher::vanish() {
  if (name_ != 0) {
    g_bus_unown_name(name_);
    name_ = 0;
  }
  if (object_ != 0) {
    g_dbus_connection_unregister_object(connection_, object_);
    object_ = 0;
  }
  owned_ = false;
  // The flush writes the queued release to the bus before returning, so a following appear() is
  // requested after it.
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

// Only RegisterStatusNotifierItem has an effect. Every method, including
// RegisterStatusNotifierHost, gets an empty reply.
void TestWatcher::handle_call(const gchar* method, GVariant* parameters,
                              GDBusMethodInvocation* invocation) {
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    // The sender's unique name is kept because a service given as an object path only makes sense
    // on that connection.
    registrations_.push_back({g_dbus_method_invocation_get_sender(invocation), service});
    // The null destination makes this a broadcast signal, as the interface declares.
    g_dbus_connection_emit_signal(connection_, nullptr, "/StatusNotifierWatcher",
                                  "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", service), nullptr);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Built fresh on each read from registrations_. With no registrations the result is an empty
// array, and an unknown name gives nullptr.
GVariant* TestWatcher::property(const gchar* name) const {
  std::string_view which = name;
  if (which == "RegisteredStatusNotifierItems") {
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    for (const Registration& each : registrations_) {
      g_variant_builder_add(&items, "s", each.service.c_str());
    }
    return g_variant_builder_end(&items);
  }
  if (which == "IsStatusNotifierHostRegistered") {
    // The watcher reports a registered host without any host ever registering.
    return g_variant_new_boolean(TRUE);
  }
  if (which == "ProtocolVersion") {
    return g_variant_new_int32(0);
  }
  return nullptr;
}

}  // namespace pavix::tray_test
