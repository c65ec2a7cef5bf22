// The tray icon: a StatusNotifierItem whenever a watcher owns its name; else, on X11 only, a
// GtkStatusIcon (XEmbed trays) with its menu on a right click. Never both: when a watcher takes
// the item later, the XEmbed icon goes. Clicks and menu entries reach the program's handlers.
#include <cstdio>

#include "shell/gtk.internal.h"
#include "shell/shell_texts.h"
#include "shell/tray_icon_theme.h"

#ifndef PAVIX_INSTALLED_ICONS
// The root of the installed icon themes, passed to tray_icon_theme_path for the
// StatusNotifierItem; a build may define its own.
#define PAVIX_INSTALLED_ICONS "/usr/share/icons"
#endif

namespace pavix::shell {
namespace {

// Ties one XEmbed menu entry to the app and to the id reported when the entry is activated; one is
// allocated per entry and kept for the whole run.
struct MenuTarget {
  GtkShellApp* app;
  std::string id;
};

// GDK numbers buttons 1 and 3 as left and right; every other number, such as 2 or an extra button
// 8, is reported as Middle.
MouseButton button_of(guint button) {
  switch (button) {
    case 1:
      return MouseButton::Left;
    case 3:
      return MouseButton::Right;
    default:
      return MouseButton::Middle;
  }
}

// By type name: gdkx.h brings Xlib's macros (Bool, Status) into every later header.
bool display_is_x11() {
  // The X11 type is looked up by name: g_type_from_name gives 0 when that backend is not
  // registered, and then the answer is false.
  GdkDisplay* display = gdk_display_get_default();
  GType x11 = g_type_from_name("GdkX11Display");
  return display != nullptr && x11 != 0 && G_TYPE_CHECK_INSTANCE_TYPE(display, x11);
}

// An empty path on failure, which tray_icon_theme_path then receives as it is.
std::filesystem::path running_executable() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

}  // namespace

// Reads tray_spec_ without a null check: only the tray handlers call this and the next method, and
// they exist only after create_tray_icon has stored the spec.
void GtkShellApp::deliver_tray_event(const TrayIconEvent& event) {
  if (tray_spec_->on_tray_icon_event) {
    tray_spec_->on_tray_icon_event(*this, event);
  }
}

void GtkShellApp::deliver_menu_event(const std::string& id) {
  if (tray_spec_->on_menu_event) {
    tray_spec_->on_menu_event(*this, MenuEvent{id});
  }
}

Status GtkShellApp::create_tray_icon(TrayIconSpec spec) {
  const Image& icon = spec.icon;
  // The pixels must be tightly packed RGBA: a 22 by 22 icon needs exactly 1936 bytes.
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != size_t{icon.width} * icon.height * 4) {
    return std::unexpected("invalid tray icon image");
  }
  // Stored before either kind of icon is started, because both read their tooltip, icon and menu
  // from tray_spec_.
  tray_spec_ = std::make_unique<TrayIconSpec>(std::move(spec));

  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  bool watcher = bus != nullptr && status_notifier_watcher_present(bus);
  // The item is started even when no watcher is present now, so a watcher that appears later still
  // gets it; its registered handler then hides the XEmbed icon.
  bool item_started = bus != nullptr && start_status_notifier(bus);
  g_clear_object(&bus);
  // Only a live watcher together with a started item settles it; otherwise the XEmbed icon is
  // tried.
  if (watcher && item_started) {
    return {};
  }
  if (display_is_x11()) {
    create_status_icon();
    return {};
  }
  // A watcher that appears later still gets the item; until then only a second launch
  // brings the window back.
  std::fprintf(stderr, "%s\n", texts::kNoTray);
  // Flushed so the message appears at once.
  std::fflush(stderr);
  return {};
}

bool GtkShellApp::start_status_notifier(GDBusConnection* bus) {
  StatusNotifierSpec item;
  item.id = context_.identifier;
  item.title = context_.product_name;
  item.tooltip = tray_spec_->tooltip;
  item.icon_name = tray_icon_name(context_.identifier);
  item.icon_theme_path =
      tray_icon_theme_path(running_executable(), item.icon_name, PAVIX_INSTALLED_ICONS);
  // The icon is sent as pixmaps of several sizes as well as by name, for hosts that cannot find
  // the themed name.
  item.pixmaps = tray_pixmaps(tray_spec_->icon, kTrayPixmapSizes);
  item.menu = tray_spec_->menu;

  StatusNotifierHandlers handlers;
  // A panel's left click: the same event as the XEmbed icon's left-button release.
  handlers.activate = [this] {
    deliver_tray_event({TrayEventKind::Click, MouseButton::Left, ButtonState::Up});
  };
  handlers.menu_clicked = [this](const std::string& id) { deliver_menu_event(id); };
  // Keeps the rule of never showing both: a watcher that takes the item later hides the XEmbed
  // icon.
  handlers.registered = [this] {
    if (tray_ != nullptr) {
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gtk_status_icon_set_visible(tray_, FALSE);
      G_GNUC_END_IGNORE_DEPRECATIONS
    }
  };
  auto started = StatusNotifierItem::start(bus, std::move(item), std::move(handlers));
  if (!started) {
    return false;
  }
  // Kept so that withdraw_tray can withdraw the item later.
  status_notifier_ = std::move(*started);
  return true;
}

void GtkShellApp::withdraw_tray() {
  if (status_notifier_) {
    status_notifier_->withdraw();
  }
  // The XEmbed icon is only hidden here, not destroyed.
  if (tray_ != nullptr) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_set_visible(tray_, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
}

void GtkShellApp::create_status_icon() {
  const Image& image = tray_spec_->icon;
  // The pixbuf borrows tray_spec_'s pixel buffer without copying, with no destroy function, so
  // tray_spec_ must outlive it.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
      image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
      static_cast<int>(image.height), static_cast<int>(image.width * 4), nullptr, nullptr);

  tray_menu_ = gtk_menu_new();
  // Takes ownership of the floating menu, which is never attached to a parent widget.
  g_object_ref_sink(tray_menu_);
  for (const MenuItem& item : tray_spec_->menu) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    // A disabled item is still listed but cannot be activated.
    gtk_widget_set_sensitive(entry, item.enabled);
    auto* target = new MenuTarget{this, item.id};  // lives with the menu: the whole run
    g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                       auto* t = static_cast<MenuTarget*>(data);
                       t->app->deliver_menu_event(t->id);
                     }),
                     target);
    gtk_menu_shell_append(GTK_MENU_SHELL(tray_menu_), entry);
  }
  gtk_widget_show_all(tray_menu_);

  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  tray_ = gtk_status_icon_new_from_pixbuf(pixbuf);
  gtk_status_icon_set_tooltip_text(tray_, tray_spec_->tooltip.c_str());
  gtk_status_icon_set_title(tray_, context_.product_name.c_str());
  gtk_status_icon_set_visible(tray_, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_object_unref(pixbuf);

  // Handles both presses and releases: a left release gives Click, Left, Up; a double press gives
  // DoubleClick with state Down.
  auto button_handler = +[](GtkStatusIcon*, GdkEventButton* event, gpointer data) -> gboolean {
    auto* self = static_cast<GtkShellApp*>(data);
    TrayIconEvent tray_event;
    tray_event.kind =
        event->type == GDK_2BUTTON_PRESS ? TrayEventKind::DoubleClick : TrayEventKind::Click;
    tray_event.button = button_of(event->button);
    tray_event.state = event->type == GDK_BUTTON_RELEASE ? ButtonState::Up : ButtonState::Down;
    self->deliver_tray_event(tray_event);
    // A left release must not also open the menu; the right button keeps the default.
    return tray_event.button == MouseButton::Left && !self->tray_spec_->menu_on_left_click;
  };
  g_signal_connect(tray_, "button-press-event", G_CALLBACK(button_handler), this);
  g_signal_connect(tray_, "button-release-event", G_CALLBACK(button_handler), this);
  // GTK emits popup-menu for the menu button; the menu opens at the pointer.
  g_signal_connect(tray_, "popup-menu",
                   G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer data) {
                     auto* self = static_cast<GtkShellApp*>(data);
                     gtk_menu_popup_at_pointer(GTK_MENU(self->tray_menu_), nullptr);
                   }),
                   this);
  g_signal_connect(tray_, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer data) {
                     auto* self = static_cast<GtkShellApp*>(data);
                     // The left click opens the menu only when the spec asks for it.
                     if (self->tray_spec_->menu_on_left_click) {
                       gtk_menu_popup_at_pointer(GTK_MENU(self->tray_menu_), nullptr);
                     }
                   }),
                   this);
}

}  // namespace pavix::shell
