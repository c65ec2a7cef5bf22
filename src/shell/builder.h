// The shell's application builder: plugins, state, hooks and the command entry are registered
// here in order, then build() creates the event loop, runs the single-instance check and
// returns the application whose run() drives the event loop. GTK-free declarations.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_call.h"
#include "shell/app_shell.h"
#include "shell/plugin_command.h"

namespace pavix::shell {

struct WindowSpec {
  std::string label;
  std::string url;  // a page-file path such as "index.html"
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<int> min_width;
  std::optional<int> min_height;
  bool resizable = true;
  bool visible = true;
  bool focus = true;
  bool decorations = true;
};

// One page file as it is served: decompressed, with its headers.
struct PageResponse {
  int status = 200;  // 404: no such page file, and the body says so in plain text
  std::string content_type;
  std::vector<uint8_t> body;
  std::string csp;  // empty: no policy header
};

// What the shell needs of the build configuration, adapted by the program.
struct ShellContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  // Names the single-instance socket; the identifier unless a test run gives its own.
  std::string single_instance_id;
  std::vector<WindowSpec> windows;
  // Every answer carries the page's policy, a missing file's too.
  std::function<std::optional<PageResponse>(std::string_view path)> serve_page;
  // nullopt: the plugin command may run; otherwise the rejection text.
  std::function<std::optional<std::string>(std::string_view key, std::string_view label,
                                           bool local_origin)>
      check_plugin_command;
  std::function<bool(std::string_view url)> opener_url_allowed;
  Image window_icon;
};

// Process-level switches, from the command line only.
struct LaunchOptions {
  bool automation = false;  // WebDriver control; never reachable from the page
  std::vector<std::string> args;  // the arguments without the program path
};

using SetupHook = std::function<Status(App&)>;
using WindowEventListener = std::function<void(Window&, WindowEvent&)>;
using RunEventHandler = std::function<void(App&, const RunEvent&)>;
using SecondInstanceCallback =
    std::function<void(App&, std::vector<std::string> args, std::string cwd)>;
using CommandEntry = std::function<bool(CommandCall&)>;
using PageEndedHandler = std::function<void(App&)>;
using PluginInstaller = std::function<void(PluginRegistry&)>;

class RunningApp {
 public:
  virtual ~RunningApp() = default;
  virtual App& app() = 0;
  // Runs the event loop on this (the main) thread; returns the loop's exit code after the
  // final exit was delivered and the shell cleaned up.
  virtual int run(RunEventHandler on_run_event) = 0;
};

class Builder {
 public:
  Builder& plugin_single_instance(SecondInstanceCallback callback);
  Builder& plugin_opener();
  // A plugin that adds command handlers (the updater); each name once.
  Builder& plugin(std::string name, PluginInstaller installer);
  // The state registry holds one AppState; registering it twice ends the process.
  Builder& manage(AppState* state);
  Builder& setup(SetupHook hook);
  Builder& on_window_event(WindowEventListener listener);
  Builder& invoke_handler(CommandEntry entry);
  // Runs on the main thread whenever the page's document ends (a reload, a lost web process)
  // before another one runs.
  Builder& on_page_ended(PageEndedHandler handler);
  // The view of the shell handed to commands (data directory, version, restart).
  Builder& app_handle(AppHandle* handle);
  Builder& launch_options(LaunchOptions options);

  // Must run on the main thread. A second instance hands over and exits 0 in here.
  std::expected<std::unique_ptr<RunningApp>, std::string> build(ShellContext context);

  struct Registrations;

 private:
  std::shared_ptr<Registrations> registrations_ = std::make_shared<Registrations>();
};

struct Builder::Registrations {
  std::vector<std::string> plugin_names;
  std::optional<SecondInstanceCallback> single_instance;
  bool opener = false;
  std::vector<PluginInstaller> installers;
  AppState* state = nullptr;
  SetupHook setup;
  std::vector<WindowEventListener> window_listeners;
  CommandEntry invoke;
  PageEndedHandler page_ended;
  AppHandle* handle = nullptr;
  LaunchOptions options;
  std::string duplicate_plugin;  // set when a plugin name came twice
};

}  // namespace pavix::shell
