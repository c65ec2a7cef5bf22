// The real binary in a private environment: its own data folders and socket identifier, its
// standard error in a file, its exit awaited on the main context; and the X11 look-ups.
#pragma once

#include <gio/gio.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pavix::tray_test {

class AppProcess {
 public:
  // extra sets (or, with an empty value, removes) variables over this process's environment.
  explicit AppProcess(std::map<std::string, std::string> extra = {});
  ~AppProcess();
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  // Starts the program (another launch of it: the same environment, the same socket).
  GSubprocess* launch(const std::vector<std::string>& args = {});
  bool start();
  int pid() const {
    return pid_;
  }
  // The exit code once the first launch ended within timeout_ms; nullopt otherwise.
  std::optional<int> wait_exit(int timeout_ms = 15000);
  static std::optional<int> wait_exit(GSubprocess* process, int timeout_ms);
  std::string stderr_text() const;
  const std::string& socket_path() const {
    return socket_;
  }

 private:
  std::string root_;
  std::string socket_;
  GSubprocessLauncher* launcher_ = nullptr;
  GSubprocess* process_ = nullptr;
  int pid_ = 0;
  int launches_ = 0;
};

// A visible X window of pid whose name is exactly name.
bool x_window_visible(int pid, const std::string& name);

}  // namespace pavix::tray_test
