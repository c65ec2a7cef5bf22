// The tray icon: GtkStatusIcon (XEmbed trays), its menu on a right click, button events to the
// program's icon-event handler, menu activations by id to its menu handler.
#include "shell/gtk.internal.h"

namespace pavix::shell {
namespace {

struct MenuTarget {
  GtkShellApp* app;
  std::string id;
};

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

}  // namespace

Status GtkShellApp::create_tray_icon(TrayIconSpec spec) {
  const Image& icon = spec.icon;
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != size_t{icon.width} * icon.height * 4) {
    return std::unexpected("invalid tray icon image");
  }
  tray_spec_ = std::make_unique<TrayIconSpec>(std::move(spec));
  const Image& image = tray_spec_->icon;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
      image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
      static_cast<int>(image.height), static_cast<int>(image.width * 4), nullptr, nullptr);

  tray_menu_ = gtk_menu_new();
  g_object_ref_sink(tray_menu_);
  for (const MenuItem& item : tray_spec_->menu) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(entry, item.enabled);
    auto* target = new MenuTarget{this, item.id};  // lives with the menu: the whole run
    g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                       auto* t = static_cast<MenuTarget*>(data);
                       if (t->app->tray_spec_->on_menu_event) {
                         t->app->tray_spec_->on_menu_event(*t->app, MenuEvent{t->id});
                       }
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

  auto button_handler = +[](GtkStatusIcon*, GdkEventButton* event, gpointer data) -> gboolean {
    auto* self = static_cast<GtkShellApp*>(data);
    TrayIconEvent tray_event;
    tray_event.kind = event->type == GDK_2BUTTON_PRESS ? TrayEventKind::DoubleClick
                                                       : TrayEventKind::Click;
    tray_event.button = button_of(event->button);
    tray_event.state = event->type == GDK_BUTTON_RELEASE ? ButtonState::Up : ButtonState::Down;
    if (self->tray_spec_->on_tray_icon_event) {
      self->tray_spec_->on_tray_icon_event(*self, tray_event);
    }
    // A left release must not also open the menu; the right button keeps the default.
    return tray_event.button == MouseButton::Left && !self->tray_spec_->menu_on_left_click;
  };
  g_signal_connect(tray_, "button-press-event", G_CALLBACK(button_handler), this);
  g_signal_connect(tray_, "button-release-event", G_CALLBACK(button_handler), this);
  g_signal_connect(tray_, "popup-menu",
                   G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer data) {
                     auto* self = static_cast<GtkShellApp*>(data);
                     gtk_menu_popup_at_pointer(GTK_MENU(self->tray_menu_), nullptr);
                   }),
                   this);
  g_signal_connect(tray_, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer data) {
                     auto* self = static_cast<GtkShellApp*>(data);
                     if (self->tray_spec_->menu_on_left_click) {
                       gtk_menu_popup_at_pointer(GTK_MENU(self->tray_menu_), nullptr);
                     }
                   }),
                   this);
  return {};
}

}  // namespace pavix::shell
