// The program's handlers on the shell: setup hook and tray, window closing, second launch and
// run events. Written against the GTK-free shell view, so they test with a fake shell.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "shell/app_shell.h"

namespace pavix {

// The tray's padlock, PNG bytes from the build configuration.
struct TrayAssets {
  std::vector<uint8_t> png;
};

shell::Status setup_tray(shell::App& app, const TrayAssets& assets);
shell::TrayIconSpec set_tray_tooltip(shell::TrayIconSpec tray);
void on_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event);
void on_menu_event(shell::App& app, const shell::MenuEvent& event);

void on_window_event(shell::Window& window, shell::WindowEvent& event);
// Runs on a worker thread; warnings go to err (standard error in the application).
void on_second_instance(shell::App& app, const std::vector<std::string>& args,
                        const std::string& cwd, std::ostream& err);
void on_run_event(shell::App& app, const shell::RunEvent& event);
// The page's document ended: the vault is locked, as lock_app does, before another one runs.
void on_page_ended(shell::App& app);

}  // namespace pavix
