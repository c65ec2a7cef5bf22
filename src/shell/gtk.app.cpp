// The application on GTK: build, single-instance check, event loop, exit, restart, main thread.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <glib-unix.h>

#include "shell/gio.accessibility_bus.h"
#include "shell/gtk.internal.h"
#include "shell/shell_plugins.h"
#include "shell/shell_texts.h"
#include "shell/single_instance_claim.h"

namespace pavix::shell {
namespace {

struct MainThreadWork {
  std::function<void()> work;
};

gboolean run_main_thread_work(gpointer data) {
  auto* item = static_cast<MainThreadWork*>(data);
  item->work();
  return G_SOURCE_REMOVE;
}

void free_main_thread_work(gpointer data) {
  delete static_cast<MainThreadWork*>(data);
}

// The running executable's path. After an update replaced the file, /proc/self/exe names the
// old, deleted inode: start the new file at the same path instead.
std::string executable_path() {
  char buffer[4096];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) {
    return "/proc/self/exe";
  }
  std::string path(buffer, static_cast<size_t>(length));
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) {
    path.resize(path.size() - kDeleted.size());
  }
  return path;
}

}  // namespace

std::expected<std::unique_ptr<RunningApp>, std::string> Builder::build(ShellContext context) {
  if (!registrations_->duplicate_plugin.empty()) {
    return std::unexpected("plugin " + registrations_->duplicate_plugin +
                           " is already registered");
  }
  auto app = std::make_unique<GtkShellApp>(std::move(context), registrations_);
  if (auto initialised = app->initialise(); !initialised) {
    return std::unexpected(initialised.error());
  }
  return std::unique_ptr<RunningApp>(std::move(app));
}

GtkShellApp::GtkShellApp(ShellContext context,
                         std::shared_ptr<Builder::Registrations> registrations)
    : context_(std::move(context)), registrations_(std::move(registrations)) {}

std::expected<void, std::string> GtkShellApp::initialise() {
  prepare_engine_runtime();
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected("failed to initialise GTK (is a display available?)");
  }
  // Logging out or a plain kill asks politely: end the loop the orderly way, so the session is
  // cleared and the socket file removed as after the tray's quit. Installed before the socket
  // exists; a signal that comes early waits for the loop.
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal_number,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<GtkShellApp*>(data);
          self->deliver_run_event({RunEventKind::ExitRequested, 0});
          gtk_main_quit();
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  // Plugins in the order of registration: single instance first, before any window exists.
  if (registrations_->single_instance) {
    if (auto started = start_single_instance(); !started) {
      return started;
    }
  }
  if (registrations_->opener) {
    register_opener_plugin(plugins_, context_.opener_url_allowed,
                           [this](const std::string& uri) { return launch_uri(uri); });
  }
  for (const PluginInstaller& install : registrations_->installers) {
    install(plugins_);
  }
  register_resources_plugin(plugins_);
  register_download_plugin(plugins_, downloads_, [] { return download_folder().string(); });

  router_ = std::make_unique<BridgeRouter>(
      context_.check_plugin_command, plugins_, registrations_->invoke,
      [this](std::shared_ptr<BridgeReply> reply) { return make_plugin_context(std::move(reply)); },
      registrations_->handle, registrations_->state);
  web_context_ = create_web_context(*this);
  return {};
}

// Before GTK and the web engine read the environment, while no other thread can be reading it.
void GtkShellApp::prepare_engine_runtime() {
  auto runtime = EngineRuntime::prepare();
  if (!runtime) {
    std::fprintf(stderr, "%s\n", runtime.error().c_str());
    std::fflush(nullptr);
    _exit(1);
  }
  runtime_ = std::move(*runtime);
  if (runtime_.follows_link()) {
    resolve_accessibility_bus_link(runtime_);
  }
  if (!runtime_.notice().empty()) {
    std::fprintf(stderr, "%s\n", runtime_.notice().c_str());
    std::fflush(stderr);
  }
}

// A relaunch decides the runtime folder afresh, and nothing started here may be left with this
// process's private folder, which goes when it ends.
gchar** GtkShellApp::user_environment() const {
  gchar** environment = g_get_environ();
  for (const EngineRuntime::Original& original : runtime_.originals()) {
    environment = original.value ? g_environ_setenv(environment, original.name.c_str(),
                                                    original.value->c_str(), TRUE)
                                 : g_environ_unsetenv(environment, original.name.c_str());
  }
  return environment;
}

std::expected<void, std::string> GtkShellApp::start_single_instance() {
  std::string identifier =
      context_.single_instance_id.empty() ? context_.identifier : context_.single_instance_id;
  // Placed by the runtime folder the process was given, never by the engine's private one: every
  // launch in one environment must meet the same socket.
  SocketLocation location =
      single_instance_socket_location(identifier, runtime_.original_runtime_dir());
  // A user who sees a second window can learn from this line why it was not handed over.
  auto say_without_single_instance = [&location](const std::string& why) {
    std::string line = texts::kWithoutSingleInstance + why;
    if (!location.fallback_reason.empty()) {
      line += texts::kSocketInTmpBecause + location.fallback_reason + ")";
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  };
  std::optional<std::string> message;
  if (!options().automation) {
    char* cwd = g_get_current_dir();
    message = encode_handover(cwd, options().args);
    g_free(cwd);
  }
  auto& callback = *registrations_->single_instance;
  auto claim = claim_instance(
      location.path, message ? std::optional<std::string_view>(*message) : std::nullopt,
      [this, callback](Handover handover) {
        callback(*this, std::move(handover.args), std::move(handover.cwd));
      },
      std::chrono::steady_clock::now() + kHandoverDeadline);
  if (!claim) {
    return std::unexpected(texts::kSingleInstanceBindFailed + claim.error());
  }
  switch (claim->outcome) {
    case ClaimOutcome::Listening:
      listener_ = std::move(claim->listener);
      return {};
    case ClaimOutcome::WithoutInstance:
      say_without_single_instance(claim->detail);
      return {};
    case ClaimOutcome::HandedOver:
      if (options().automation) {
        // A controlled instance runs beside the user's, without the listener.
        say_without_single_instance(texts::kAutomationBesideInstance + location.path.native());
        return {};
      }
      runtime_.remove_private_folder();
      std::fflush(nullptr);
      _exit(0);
    case ClaimOutcome::TimedOut:
      if (options().automation) {
        say_without_single_instance(claim->detail);
        return {};
      }
      // Never a second instance over one that may be live, and never a launch that hangs.
      std::fprintf(stderr, "%s%s\n", texts::kHandoverTimedOut, claim->detail.c_str());
      runtime_.remove_private_folder();
      std::fflush(nullptr);
      _exit(1);
  }
  return {};
}

bool GtkShellApp::shows_view(WebKitWebView* view) {
  std::lock_guard lock(windows_mutex_);
  for (const auto& [label, window] : windows_) {
    if (view != nullptr && window->view() == view) {
      return true;
    }
  }
  return false;
}

Window* GtkShellApp::get_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void GtkShellApp::create_windows() {
  for (const WindowSpec& spec : context_.windows) {
    auto window = std::make_unique<GtkShellWindow>(*this, spec, web_context_);
    std::lock_guard lock(windows_mutex_);
    windows_.emplace(spec.label, std::move(window));
  }
}

void GtkShellApp::deliver_run_event(const RunEvent& event) {
  if (on_run_event_) {
    on_run_event_(*this, event);
  }
}

void GtkShellApp::deliver_window_event(GtkShellWindow& window, WindowEvent& event) {
  for (const WindowEventListener& listener : registrations_->window_listeners) {
    listener(window, event);
  }
}

int GtkShellApp::run(RunEventHandler on_run_event) {
  on_run_event_ = std::move(on_run_event);
  loop_running_ = true;
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<GtkShellApp*>(data);
        self->create_windows();
        if (self->registrations_->setup) {
          if (Status ready = self->registrations_->setup(*self); !ready) {
            std::fprintf(stderr, "Failed to setup app: %s\n", ready.error().c_str());
            std::fflush(stderr);
            self->runtime_.remove_private_folder();
            std::abort();
          }
        }
        self->deliver_run_event({RunEventKind::Ready, 0});
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  gtk_main();
  loop_running_ = false;
  // The final exit: plugins first (the socket file goes), then the program's handler.
  if (listener_) {
    listener_->close_and_remove();
  }
  deliver_run_event({RunEventKind::Exit, 0});
  cleanup(true);
  runtime_.remove_private_folder();
  return exit_code_;
}

Status GtkShellApp::request_exit(int code) {
  return run_on_main_thread([this, code] {
    deliver_run_event({RunEventKind::ExitRequested, code});
    exit_code_ = code;
    gtk_main_quit();
  });
}

void GtkShellApp::cleanup(bool destroy_windows) {
  resources_.clear();
  withdraw_tray();
  if (!destroy_windows) {
    return;
  }
  std::lock_guard lock(windows_mutex_);
  for (auto& [label, window] : windows_) {
    window->destroy();
  }
}

void GtkShellApp::cleanup_and_exit(int code) {
  // Called from inside handlers (a command, a menu entry): the widgets that are still emitting
  // must not be destroyed under them; the process ends right after anyway.
  cleanup(false);
  runtime_.remove_private_folder();
  std::fflush(nullptr);
  _exit(code);
}

std::string GtkShellApp::restart() {
  // The new process must not hand over to this one.
  if (listener_) {
    listener_->close_and_remove();
  }
  std::string program = executable_path();
  std::vector<char*> argv;
  argv.push_back(program.data());
  std::vector<std::string> args = options().args;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  gchar** environment = user_environment();
  GError* error = nullptr;
  bool started = g_spawn_async(nullptr, argv.data(), environment, G_SPAWN_DEFAULT, nullptr, nullptr,
                               nullptr, &error);
  g_strfreev(environment);
  if (!started) {
    std::string text = error != nullptr ? error->message : "failed to start the new instance";
    g_clear_error(&error);
    return text;
  }
  cleanup_and_exit(0);
}

Status GtkShellApp::run_on_main_thread(std::function<void()> work) {
  if (!loop_running_) {
    return std::unexpected("the event loop is not running");
  }
  g_idle_add_full(G_PRIORITY_DEFAULT, run_main_thread_work, new MainThreadWork{std::move(work)},
                  free_main_thread_work);
  return {};
}

Status GtkShellApp::launch_uri(const std::string& uri) {
  GAppLaunchContext* launch = g_app_launch_context_new();
  for (const EngineRuntime::Original& original : runtime_.originals()) {
    if (original.value) {
      g_app_launch_context_setenv(launch, original.name.c_str(), original.value->c_str());
    } else {
      g_app_launch_context_unsetenv(launch, original.name.c_str());
    }
  }
  GError* error = nullptr;
  bool launched = g_app_info_launch_default_for_uri(uri.c_str(), launch, &error);
  g_object_unref(launch);
  if (!launched) {
    std::string text = error != nullptr ? error->message : "no handler";
    g_clear_error(&error);
    return std::unexpected(text);
  }
  return {};
}

void GtkShellApp::on_view_close() {
  // Only a controlled (automation) view asks to close; it ends the program like quit.
  if (options().automation) {
    if (!request_exit(0)) {
      cleanup_and_exit(0);
    }
  }
}

std::expected<Image, std::string> GtkShellApp::decode_png(const std::vector<uint8_t>& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  GError* error = nullptr;
  bool ok = loader != nullptr && gdk_pixbuf_loader_write(loader, png.data(), png.size(), &error) &&
            gdk_pixbuf_loader_close(loader, &error);
  if (!ok) {
    std::string text = error != nullptr ? error->message : "invalid PNG image";
    g_clear_error(&error);
    if (loader != nullptr) {
      g_object_unref(loader);
    }
    return std::unexpected(text);
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf) ? g_object_ref(pixbuf)
                                                     : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
  Image image;
  image.width = static_cast<uint32_t>(gdk_pixbuf_get_width(rgba));
  image.height = static_cast<uint32_t>(gdk_pixbuf_get_height(rgba));
  int stride = gdk_pixbuf_get_rowstride(rgba);
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
  image.rgba.reserve(size_t{image.width} * image.height * 4);
  for (uint32_t y = 0; y < image.height; ++y) {
    const guchar* row = pixels + static_cast<size_t>(y) * stride;
    image.rgba.insert(image.rgba.end(), row, row + size_t{image.width} * 4);
  }
  g_object_unref(rgba);
  g_object_unref(loader);
  return image;
}

}  // namespace pavix::shell
