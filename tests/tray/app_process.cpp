// Launching the binary for the tray tests, and xdotool for what X11 shows.
#include "app_process.h"

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_watcher.h"

namespace pavix::tray_test {

AppProcess::AppProcess(std::map<std::string, std::string> extra) {
  // g_dir_make_tmp replaces XXXXXX with a unique suffix; the path is copied into root_ so glib's
  // buffer can be freed right away.
  char* root = g_dir_make_tmp("pavix-tray-XXXXXX", nullptr);
  root_ = root;
  g_free(root);
  // substr(11) drops the 11 characters of "pavix-tray-" and keeps the random suffix, so root
  // /tmp/pavix-tray-ab12CD in process 4242 gives instance pavix-tray-4242-ab12CD, unique per
  // process and per AppProcess.
  std::string instance = "pavix-tray-" + std::to_string(getpid()) + "-" +
                         std::filesystem::path(root_).filename().string().substr(11);
  std::string socket_name = instance;
  // The socket name takes '_' for '-' and '.', e.g. pavix_tray_4242_ab12CD.
  for (char& c : socket_name) {
    if (c == '-' || c == '.') {
      c = '_';
    }
  }
  std::string runtime = root_ + "/runtime";
  mkdir(runtime.c_str(), 0700);
  launcher_ = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE);
  std::map<std::string, std::string> env = {
      {"HOME", root_},
      {"XDG_DATA_HOME", root_ + "/data"},
      {"XDG_CACHE_HOME", root_ + "/cache"},
      {"XDG_CONFIG_HOME", root_ + "/config"},
      {"XDG_RUNTIME_DIR", runtime},
      {"PAVIX_INSTANCE_ID", instance},
      // No accessibility bus: it would be started on the test's private bus and outlive it.
      {"NO_AT_BRIDGE", "1"},
  };
  // Entries in extra replace the defaults, XDG_RUNTIME_DIR included, which is why the socket path
  // is built only after this merge.
  for (auto& [key, value] : extra) {
    env[key] = value;
  }
  // The socket goes into whichever runtime folder the program is given (0700, ours).
  socket_ = env["XDG_RUNTIME_DIR"] + "/" + socket_name + "_si.sock";
  // An empty value removes the variable from the child's environment instead of setting it to an
  // empty string.
  for (auto& [key, value] : env) {
    if (value.empty()) {
      g_subprocess_launcher_unsetenv(launcher_, key.c_str());
    } else {
      g_subprocess_launcher_setenv(launcher_, key.c_str(), value.c_str(), TRUE);
    }
  }
}

AppProcess::~AppProcess() {
  if (process_ != nullptr) {
    // The identifier is null once the child has exited; only a running child gets SIGTERM, and a
    // forced kill follows if it has not exited after five seconds.
    if (g_subprocess_get_identifier(process_) != nullptr) {
      g_subprocess_send_signal(process_, SIGTERM);
      if (!wait_exit(process_, 5000)) {
        g_subprocess_force_exit(process_);
        wait_exit(process_, 5000);
      }
    }
    g_object_unref(process_);
  }
  g_object_unref(launcher_);
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
  // The socket is removed on its own because extra may put the runtime folder outside root_.
  std::filesystem::remove(socket_, ignored);
}

GSubprocess* AppProcess::launch(const std::vector<std::string>& args) {
  // Each launch writes standard error to its own file numbered from 0; stderr_text reads only
  // stderr-0.txt, the first launch's.
  std::string log = root_ + "/stderr-" + std::to_string(launches_++) + ".txt";
  g_subprocess_launcher_set_stderr_file_path(launcher_, log.c_str());
  std::vector<const char*> argv{PAVIX_BINARY};
  for (const std::string& arg : args) {
    argv.push_back(arg.c_str());
  }
  argv.push_back(nullptr);
  // Returns null when the spawn fails; the caller holds the returned reference.
  return g_subprocess_launcher_spawnv(launcher_, argv.data(), nullptr);
}

bool AppProcess::start() {
  process_ = launch();
  if (process_ == nullptr) {
    return false;
  }
  // On Unix the identifier is the child's pid in decimal.
  pid_ = std::stoi(g_subprocess_get_identifier(process_));
  return true;
}

std::optional<int> AppProcess::wait_exit(GSubprocess* process, int timeout_ms) {
  bool done = false;
  // The completion callback only runs while the main context is iterated, so the wait goes through
  // iterate_until rather than blocking.
  g_subprocess_wait_async(
      process, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) { *static_cast<bool*>(data) = true; }, &done);
  if (!iterate_until([&] { return done; }, timeout_ms)) {
    return std::nullopt;
  }
  if (!g_subprocess_get_if_exited(process)) {
    // A child ended by a signal reports the signal negated, e.g. SIGTERM gives -15, so it cannot
    // be confused with an exit status.
    return -g_subprocess_get_term_sig(process);
  }
  return g_subprocess_get_exit_status(process);
}

std::optional<int> AppProcess::wait_exit(int timeout_ms) {
  return wait_exit(process_, timeout_ms);
}

std::string AppProcess::stderr_text() const {
  std::ifstream in(root_ + "/stderr-0.txt");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {

std::string run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  gchar* out = nullptr;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                    nullptr, nullptr, &out, nullptr, nullptr, nullptr)) {
    // A failed spawn reads as empty output, the same as no match.
    return {};
  }
  std::string text = out != nullptr ? out : "";
  g_free(out);
  return text;
}

}  // namespace

bool x_window_visible(int pid, const std::string& name) {
  // xdotool matches names as case-insensitive patterns: compare each hit exactly.
  std::istringstream ids(run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid),
                              "--name", "^" + name + "$"}));
  for (std::string id; std::getline(ids, id);) {
    std::string found = run({"xdotool", "getwindowname", id});
    // xdotool ends the name with a newline; it is dropped before the exact comparison.
    if (!found.empty() && found.back() == '\n') {
      found.pop_back();
    }
    if (found == name) {
      return true;
    }
  }
  return false;
}

}  // namespace pavix::tray_test
