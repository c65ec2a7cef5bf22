// run(): the registrations in their order, the context built on its own 8 MiB thread, the
// build, and the event loop on the main thread until the application ends.
#include "lib/run.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "commands/app_state.h"
#include "commands/command_call.h"
#include "config/app_context.h"
#include "lib/context_adapter.h"
#include "lib/handlers.h"
#include "lib/lib_texts.h"
#include "lib/shell_app_handle.h"
#include "shell/builder.h"
#ifdef PAVIX_HAVE_UPDATER
#include "shell/updater/updater_config.h"
#include "shell/updater/updater_plugin.h"
#endif

namespace pavix {
namespace {

// Stack size, in bytes, given to the thread that builds the application context.
constexpr size_t kContextThreadStack = 8 * 1024 * 1024;

// The arguments after the program path, from the kernel's copy of the command line.
std::vector<std::string> process_arguments() {
  // The kernel's copy holds each argument followed by a NUL, so the whole file is read in binary,
  // NULs included.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  // Each NUL ends one argument. For "app\0--automation\0" (17 bytes): the first pass takes "app"
  // and moves start to 4, the second takes "--automation" and moves start to 17, and the loop
  // ends. The trailing NUL therefore adds no empty argument, but two NULs in a row give an empty
  // one.
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    // A last piece with no NUL after it is still taken, up to the end of the file.
    if (end == std::string::npos) {
      end = all.size();
    }
    args.emplace_back(all.substr(start, end - start));
    start = end + 1;
  }
  // Drops the program path; an unreadable or empty file gives an empty list.
  if (!args.empty()) {
    args.erase(args.begin());
  }
  return args;
}

shell::LaunchOptions launch_options() {
  shell::LaunchOptions options;
  options.args = process_arguments();
  // Any occurrence of the flag turns automation on; the flag also stays in args.
  for (const std::string& arg : options.args) {
    if (arg == "--automation") {
      options.automation = true;
    }
  }
  return options;
}

// A test run names its own socket so it never meets a user's running instance.
std::string single_instance_id(std::string_view identifier) {
  const char* override_id = std::getenv("PAVIX_INSTANCE_ID");
  // An unset or empty variable, or one longer than 64 characters, falls back to the configured
  // identifier.
  if (override_id == nullptr || override_id[0] == '\0' || std::strlen(override_id) > 64) {
    return std::string(identifier);
  }
  // One character outside ASCII letters, digits, '.', '-' and '_' rejects the whole override, so
  // "run/1" also falls back.
  for (const char* c = override_id; *c != '\0'; ++c) {
    bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                 *c == '.' || *c == '-' || *c == '_';
    if (!plain) {
      return std::string(identifier);
    }
  }
  return override_id;
}

void* context_thread_main(void* out) {
  pthread_setname_np(pthread_self(), "gen-context");
  *static_cast<config::AppContext**>(out) = new config::AppContext(config::create_context());
  return nullptr;
}

// The context lives until the process ends: the shell serves the page files from it.
config::AppContext* create_context_on_own_thread() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  config::AppContext* context = nullptr;
  pthread_t thread;
  int rc = pthread_create(&thread, &attributes, context_thread_main, &context);
  pthread_attr_destroy(&attributes);
  // pthread_create returns the error number instead of setting errno, so it is passed to strerror.
  if (rc != 0) {
    std::fprintf(stderr, "%s: %s\n", lib_texts::kThreadFailed, std::strerror(rc));
    std::fflush(stderr);
    std::abort();
  }
  // The join both waits for the build and makes the thread's write to context visible here.
  pthread_join(thread, nullptr);
  // With no context stored, the process exits with status 101.
  if (context == nullptr) {
    std::fprintf(stderr, "%s\n", lib_texts::kContextFailed);
    std::fflush(stderr);
    std::exit(101);
  }
  return context;
}

}  // namespace

void run() {
  config::AppContext* context = nullptr;
  // The setup lambda captures this pointer, not the bytes, so it reads the PNG that is filled in
  // once the context exists.
  auto* tray_assets = new TrayAssets();

  shell::Builder builder;
  builder.plugin_single_instance(
      [](shell::App& app, std::vector<std::string> args, std::string cwd) {
        on_second_instance(app, args, cwd, std::cerr);
      });
  builder.plugin_opener();
  // The lambda reads context through a reference when it is called; context is still null here and
  // is set only further down.
  builder.plugin("updater", [&context](shell::PluginRegistry& registry) {
#ifdef PAVIX_HAVE_UPDATER
    updater::register_updater_plugin(
        registry, updater::settings_from_config(context->config.updater,
                                                context->package_info.version.to_string()));
#else
    (void)registry;
#endif
  });
  builder.manage(new AppState());
  builder.setup([tray_assets](shell::App& app) { return setup_tray(app, *tray_assets); });
  builder.on_window_event(on_window_event);
  builder.invoke_handler(invoke_handler);
  builder.on_page_ended(on_page_ended);
  builder.launch_options(launch_options());

  // The context is built after every registration, on the stack size set above.
  context = create_context_on_own_thread();
  tray_assets->png.assign(context->tray_icon_png.begin(), context->tray_icon_png.end());
  auto* handle = new ShellAppHandle(std::string(context->config.identifier),
                                    context->package_info.version.to_string());
  builder.app_handle(handle);

  shell::ShellContext shell_context = shell_context_from(*context);
  // The environment override, if accepted, replaces the identifier only for the single-instance
  // socket.
  shell_context.single_instance_id = single_instance_id(shell_context.identifier);
  auto app = builder.build(std::move(shell_context));
  if (!app) {
    std::fprintf(stderr, "%s: %s\n", lib_texts::kBuildFailed, app.error().c_str());
    std::fflush(stderr);
    std::abort();
  }
  // The handle's restart answers "not running" until this attach.
  handle->attach(&(*app)->app());
  int code = (*app)->run(on_run_event);
  // _exit skips stdio flushing, static destructors and atexit handlers, so every C stream is
  // flushed first; the function never returns.
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace pavix
