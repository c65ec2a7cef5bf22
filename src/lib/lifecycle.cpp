// Window closing, second launch, run events and the end of the page's document.
#include "commands/app_state.h"
#include "lib/handlers.h"
#include "lib/lib_texts.h"

namespace pavix {

void on_window_event(shell::Window& window, shell::WindowEvent& event) {
  if (event.kind != shell::WindowEventKind::CloseRequested) {
    return;
  }
  (void)window.hide();
  event.prevent_close = true;
}

void on_second_instance(shell::App& app, const std::vector<std::string>&, const std::string&,
                        std::ostream& err) {
  if (app.get_window(lib_texts::kMainWindow) == nullptr) {
    return;
  }
  using Operation = shell::Status (shell::Window::*)();
  const struct {
    Operation operation;
    const char* warning;
  } steps[] = {
      {&shell::Window::show, lib_texts::kWarnShowFailed},
      {&shell::Window::unminimize, lib_texts::kWarnUnminimizeFailed},
      {&shell::Window::set_focus, lib_texts::kWarnFocusFailed},
  };
  // Each step is handed to the main thread in order; none waits for the one before.
  for (const auto& step : steps) {
    Operation operation = step.operation;
    shell::Status handed = app.run_on_main_thread([&app, operation] {
      if (shell::Window* window = app.get_window(lib_texts::kMainWindow)) {
        (void)(window->*operation)();
      }
    });
    if (!handed) {
      err << step.warning << handed.error() << '\n' << std::flush;
    }
  }
}

void on_run_event(shell::App& app, const shell::RunEvent& event) {
  if (event.kind != shell::RunEventKind::Exit) {
    return;
  }
  if (AppState* state = app.app_state()) {
    clear_session(*state);
  }
}

void on_page_ended(shell::App& app) {
  if (AppState* state = app.app_state()) {
    clear_session(*state);
  }
}

}  // namespace pavix
