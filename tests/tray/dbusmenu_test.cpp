// The dbusmenu exporter as the hosts call it: a layout with and without a property filter,
// group properties that skip unknown ids, events by id, and errors for ids that do not exist.
#include <gtest/gtest.h>

#include "shell/gio.dbusmenu.h"
#include "test_watcher.h"

namespace pavix::shell {
namespace {

using tray_test::iterate_until;

class DbusMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own private bus, so no real tray host or other session service sees or
    // answers these calls.
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    // Two separate connections make the client's calls travel over the bus to the exporter, as a
    // panel host's would.
    server_ = connect();
    client_ = connect();
    ASSERT_TRUE(menu_.export_on(server_, "/Menu"));
  }
  void TearDown() override {
    menu_.unexport();
    // Both connections are closed before the private bus is brought down.
    for (GDBusConnection** each : {&server_, &client_}) {
      g_dbus_connection_close_sync(*each, nullptr, nullptr);
      g_clear_object(each);
    }
    g_test_dbus_down(bus_);
    g_clear_object(&bus_);
  }

  GDBusConnection* connect() {
    return g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
  }

  // The server answers on this thread's main context: call asynchronously and iterate.
  struct Reply {
    GVariant* value = nullptr;
    std::string error;
    bool done = false;
  };
  // The reply's value belongs to the caller, who unrefs it; on a timeout the reply comes back with
  // done false and a null value.
  Reply call(const char* method, GVariant* parameters) {
    Reply reply;
    g_dbus_connection_call(
        client_, g_dbus_connection_get_unique_name(server_), "/Menu", "com.canonical.dbusmenu",
        method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<Reply*>(data);
          GError* error = nullptr;
          // On an error the value is null and the error's message is kept in place of it.
          out->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          if (error != nullptr) {
            out->error = error->message;
            g_error_free(error);
          }
          out->done = true;
        },
        &reply);
    EXPECT_TRUE(iterate_until([&] { return reply.done; }, 5000));
    return reply;
  }

  GTestDBus* bus_ = nullptr;
  GDBusConnection* server_ = nullptr;
  GDBusConnection* client_ = nullptr;
  std::vector<std::string> clicked_;
  // Two items; the tests show show has id 1 and quit id 2, while 0 is the root. The callback
  // records each id that is acted on, in order.
  DbusMenu menu_{{{"show", "Open", true, ""}, {"quit", "Quit", true, ""}},
                 [this](const std::string& id) { clicked_.push_back(id); }};
};

// Keys come back in the dictionary's own order, and the layout cases compare that order, not just
// the set.
std::vector<std::string> keys(GVariant* dictionary) {
  std::vector<std::string> out;
  GVariantIter iter;
  const gchar* key = nullptr;
  g_variant_iter_init(&iter, dictionary);
  while (g_variant_iter_next(&iter, "{&sv}", &key, nullptr)) {
    out.emplace_back(key);
  }
  return out;
}

TEST_F(DbusMenuTest, LayoutHonoursDepthAndPropertyFilter) {
  struct Case {
    gint32 parent;
    gint32 depth;
    std::vector<const char*> names;
    size_t children;
    std::vector<std::string> child_keys;
  };
  // Whole tree: two children with all three properties; the "label" filter keeps only label; depth
  // 0 gives the root without children; item 2 is a leaf.
  const Case cases[] = {
      {0, -1, {}, 2, {"label", "enabled", "visible"}},
      {0, 1, {"label"}, 2, {"label"}},
      {0, 0, {}, 0, {}},
      {2, -1, {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "parent " << c.parent << " depth " << c.depth);
    std::vector<const char*> names = c.names;
    names.push_back(nullptr);
    Reply reply = call("GetLayout", g_variant_new("(ii^as)", c.parent, c.depth, names.data()));
    ASSERT_NE(reply.value, nullptr) << reply.error;
    gint32 id = -1;
    GVariant* children = nullptr;
    // The reply is the layout revision followed by the node (id, properties, children), where each
    // child is boxed in a variant.
    g_variant_get(reply.value, "(u(i@a{sv}@av))", nullptr, &id, nullptr, &children);
    EXPECT_EQ(id, c.parent);
    ASSERT_EQ(g_variant_n_children(children), c.children);
    for (size_t i = 0; i < c.children; ++i) {
      GVariant* child = g_variant_get_variant(g_variant_get_child_value(children, i));
      // Inside a child's node the properties dictionary sits at index 1, after the id.
      GVariant* props = g_variant_get_child_value(child, 1);
      EXPECT_EQ(keys(props), c.child_keys);
      g_variant_unref(props);
      g_variant_unref(child);
    }
    g_variant_unref(children);
    g_variant_unref(reply.value);
  }
}

TEST_F(DbusMenuTest, GroupPropertiesSkipUnknownIds) {
  // Id 7 names no item, so it is left out; the rest come back in the order asked, 2 then 1.
  const gint32 ids[] = {2, 7, 1};
  const gchar* names[] = {"label", nullptr};
  Reply reply =
      call("GetGroupProperties",
           g_variant_new("(@ai^as)",
                         g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, ids, 3, sizeof(gint32)),
                         names));
  ASSERT_NE(reply.value, nullptr) << reply.error;
  GVariantIter* iter = nullptr;
  g_variant_get(reply.value, "(a(ia{sv}))", &iter);
  std::vector<std::pair<gint32, std::string>> got;
  gint32 id = 0;
  GVariant* props = nullptr;
  while (g_variant_iter_next(iter, "(i@a{sv})", &id, &props)) {
    const gchar* label = nullptr;
    g_variant_lookup(props, "label", "&s", &label);
    got.emplace_back(id, label != nullptr ? label : "");
    g_variant_unref(props);
  }
  g_variant_iter_free(iter);
  g_variant_unref(reply.value);
  EXPECT_EQ(got, (std::vector<std::pair<gint32, std::string>>{{2, "Quit"}, {1, "Open"}}));
}

TEST_F(DbusMenuTest, EventsReachTheCallbackByIdAndUnknownIdsAreErrors) {
  // All three events are accepted without error, yet only "clicked" reaches the callback.
  for (const char* event : {"hovered", "clicked", "opened"}) {
    Reply reply = call("Event", g_variant_new("(isvu)", 2, event, g_variant_new_int32(0), 0u));
    EXPECT_NE(reply.value, nullptr) << reply.error;
    g_clear_pointer(&reply.value, g_variant_unref);
  }
  EXPECT_EQ(clicked_, std::vector<std::string>{"quit"}) << "only \"clicked\" acts";

  Reply group = call(
      "EventGroup",
      g_variant_new_parsed("([(1, 'clicked', <0>, uint32 0), (9, 'clicked', <0>, uint32 0)],)"));
  ASSERT_NE(group.value, nullptr) << group.error;
  GVariant* errors = g_variant_get_child_value(group.value, 0);
  gsize count = 0;
  const auto* bad =
      static_cast<const gint32*>(g_variant_get_fixed_array(errors, &count, sizeof(gint32)));
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(bad[0], 9);
  g_variant_unref(errors);
  g_variant_unref(group.value);
  EXPECT_EQ(clicked_, (std::vector<std::string>{"quit", "show"}));

  const gchar* no_names[] = {nullptr};
  // Id 3 names no item; every one of these methods answers with an error whose text contains "no
  // menu item".
  for (const char* method : {"Event", "AboutToShow", "GetLayout"}) {
    SCOPED_TRACE(method);
    GVariant* parameters = std::string_view(method) == "Event"
                               ? g_variant_new("(isvu)", 3, "clicked", g_variant_new_int32(0), 0u)
                           : std::string_view(method) == "AboutToShow"
                               ? g_variant_new("(i)", 3)
                               : g_variant_new("(ii^as)", 3, -1, no_names);
    Reply reply = call(method, parameters);
    EXPECT_EQ(reply.value, nullptr);
    EXPECT_NE(reply.error.find("no menu item"), std::string::npos) << reply.error;
  }
  // The failed Event call on id 3 added no click, so only the two earlier ones remain.
  EXPECT_EQ(clicked_.size(), 2u);
}

}  // namespace
}  // namespace pavix::shell
