// The narrow, GTK-free view of the desktop shell that the program's handlers are written
// against: windows by label, the tray, the state registry, exit, restart and the main thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pavix {
class AppState;
}

namespace pavix::shell {

// A failed shell operation carries the shell's text.
using Status = std::expected<void, std::string>;

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual std::expected<bool, std::string> is_visible() = 0;
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status unminimize() = 0;
  virtual Status set_focus() = 0;
  virtual Status set_title(const std::string& title) = 0;
};

enum class WindowEventKind { CloseRequested, Focused, Resized, Moved, Other };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::Other;
  // Set by a listener on CloseRequested to keep the window.
  bool prevent_close = false;
};

enum class RunEventKind {
  Ready,
  ExitRequested,
  Exit,  // the final exit: the event loop has ended
  WindowEvent,
  WebviewEvent,
  Resumed,
  MainEventsCleared,
  Opened,
  MenuEvent,
  TrayEvent,
  Reopen,
};

struct RunEvent {
  RunEventKind kind = RunEventKind::Ready;
  int exit_code = 0;  // ExitRequested only
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Down, Up };
enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };

struct TrayIconEvent {
  TrayEventKind kind = TrayEventKind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;
};

struct MenuEvent {
  std::string id;
};

struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
  std::string accelerator;  // empty: none
};

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

class App;

struct TrayIconSpec {
  Image icon;
  std::string tooltip;
  std::vector<MenuItem> menu;
  bool icon_as_template = false;
  bool menu_on_left_click = true;
  std::function<void(App&, const MenuEvent&)> on_menu_event;
  std::function<void(App&, const TrayIconEvent&)> on_tray_icon_event;
};

class App {
 public:
  virtual ~App() = default;

  // Safe from any thread; windows are created once and never destroyed.
  virtual Window* get_window(std::string_view label) = 0;
  // The registered AppState, or nullptr.
  virtual AppState* app_state() = 0;
  virtual std::string package_version() const = 0;

  virtual Status set_accessory_activation_policy() = 0;
  virtual std::expected<Image, std::string> decode_png(const std::vector<uint8_t>& png) = 0;
  virtual Status create_tray_icon(TrayIconSpec spec) = 0;

  // Asks the event loop to end with code; fails when it cannot be delivered.
  virtual Status request_exit(int code) = 0;
  // The shell's clean-up and an immediate process exit, for when request_exit failed.
  [[noreturn]] virtual void cleanup_and_exit(int code) = 0;
  // Clean-up, then a new instance with this process's arguments, then exit 0. Returns only
  // when the new instance cannot be started, with the text saying why.
  virtual std::string restart() = 0;
  // Hands work to the main thread, in order; fails only when the loop cannot take it.
  virtual Status run_on_main_thread(std::function<void()> work) = 0;
};

}  // namespace pavix::shell
