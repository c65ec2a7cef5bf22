// The accessibility bus's address, asked of the session bus, without links.
#include "shell/gio.accessibility_bus.h"

#include <gio/gio.h>

#include <optional>
#include <string>

#include "shell/runtime_dir_plan.h"

namespace pavix::shell {
namespace {

// The bus may have to be started for the question; GTK would start it a moment later anyway.
constexpr int kAskTimeoutMs = 5000;

// org.a11y.Bus.GetAddress on the session bus. Without DBUS_SESSION_BUS_ADDRESS nothing is
// asked: GIO would start a bus of its own.
std::optional<std::string> ask_accessibility_bus_address() {
  const char* session = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (session == nullptr || *session == '\0') {
    return std::nullopt;
  }
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      session,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (bus == nullptr) {
    return std::nullopt;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kAskTimeoutMs, nullptr, nullptr);
  std::optional<std::string> address;
  if (reply != nullptr) {
    const char* text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    address = text;
    g_variant_unref(reply);
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return address;
}

}  // namespace

void resolve_accessibility_bus_link(EngineRuntime& runtime) {
  const char* given = g_getenv("AT_SPI_BUS_ADDRESS");
  std::optional<std::string> address = given != nullptr && *given != '\0'
                                           ? std::optional<std::string>(given)
                                           : ask_accessibility_bus_address();
  if (!address) {
    return;
  }
  // The connection is closed by now; GDBus's worker thread stays, idle, and reads no variable.
  if (std::optional<std::string> resolved = bus_address_without_links(*address)) {
    runtime.set("AT_SPI_BUS_ADDRESS", *resolved);
  }
}

}  // namespace pavix::shell
