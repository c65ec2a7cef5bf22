// The setup hook and the tray: icon, tooltip, two-entry menu, left-click toggle, window title.
#include "lib/handlers.h"
#include "lib/lib_texts.h"

namespace pavix {
namespace {

// Shows, un-minimizes and focuses, in that order, ignoring each step's status.
void bring_forward(shell::Window& window) {
  (void)window.show();
  (void)window.unminimize();
  (void)window.set_focus();
}

}  // namespace

shell::TrayIconSpec set_tray_tooltip(shell::TrayIconSpec tray) {
  tray.tooltip = lib_texts::kTooltip;
  return tray;
}

shell::Status setup_tray(shell::App& app, const TrayAssets& assets) {
  (void)app.set_accessory_activation_policy();

  // The items are created quit first, but the menu lists show before quit.
  shell::MenuItem quit{lib_texts::kMenuQuitId, lib_texts::kMenuQuitText, true, ""};
  shell::MenuItem show{lib_texts::kMenuShowId, lib_texts::kMenuShowText, true, ""};

  // An icon that fails to decode ends setup with that error, and no tray is created.
  auto image = app.decode_png(assets.png);
  if (!image) {
    return std::unexpected(image.error());
  }

  shell::TrayIconSpec tray;
  tray.icon = std::move(*image);
  tray = set_tray_tooltip(std::move(tray));
  tray.menu = {std::move(show), std::move(quit)};
  tray.icon_as_template = true;
  // A left click does not open the menu; on_tray_icon_event toggles the window instead.
  tray.menu_on_left_click = false;
  tray.on_menu_event = on_menu_event;
  tray.on_tray_icon_event = on_tray_icon_event;
  // If the tray cannot be built, setup returns before the title is set.
  if (shell::Status built = app.create_tray_icon(std::move(tray)); !built) {
    return built;
  }

  // The title is the prefix plus the package version, so "1.2.0" gives "Pavix v1.2.0".
  if (shell::Window* window = app.get_window(lib_texts::kMainWindow)) {
    (void)window->set_title(lib_texts::kTitlePrefix + app.package_version());
  }
  return {};
}

void on_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event) {
  // Only the release of the left button acts; presses and other buttons are ignored.
  if (event.kind != shell::TrayEventKind::Click || event.button != shell::MouseButton::Left ||
      event.state != shell::ButtonState::Up) {
    return;
  }
  shell::Window* window = app.get_window(lib_texts::kMainWindow);
  if (window == nullptr) {
    return;
  }
  std::expected<bool, std::string> visible = window->is_visible();
  // When visibility cannot be read, the window is treated as hidden and brought forward.
  if (visible && *visible) {
    (void)window->hide();
    return;
  }
  bring_forward(*window);
}

void on_menu_event(shell::App& app, const shell::MenuEvent& event) {
  if (event.id == lib_texts::kMenuQuitId) {
    // When the exit request fails, the application is cleaned up and exited directly.
    if (!app.request_exit(0)) {
      app.cleanup_and_exit(0);
    }
    return;
  }
  if (event.id == lib_texts::kMenuShowId) {
    if (shell::Window* window = app.get_window(lib_texts::kMainWindow)) {
      bring_forward(*window);
    }
  }
}

}  // namespace pavix
