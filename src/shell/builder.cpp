// The registrations half of the builder; build() lives with the GTK backend.
#include "shell/builder.h"

#include <cstdio>
#include <cstdlib>

namespace pavix::shell {
namespace {

// Records every name, taken or not, while duplicate_plugin keeps only the first repeated one:
// opener, updater, opener, updater leaves "opener". The built-in names share this check, so
// plugin("opener", ...) after plugin_opener() counts as a repeat.
void note_plugin(Builder::Registrations& r, const std::string& name) {
  for (const std::string& known : r.plugin_names) {
    if (known == name && r.duplicate_plugin.empty()) {
      r.duplicate_plugin = name;
    }
  }
  r.plugin_names.push_back(name);
}

}  // namespace

// A second call replaces the callback, and its name is still noted as a duplicate.
Builder& Builder::plugin_single_instance(SecondInstanceCallback callback) {
  note_plugin(*registrations_, "single-instance");
  registrations_->single_instance = std::move(callback);
  return *this;
}

Builder& Builder::plugin_opener() {
  note_plugin(*registrations_, "opener");
  registrations_->opener = true;
  return *this;
}

Builder& Builder::plugin(std::string name, PluginInstaller installer) {
  note_plugin(*registrations_, name);
  registrations_->installers.push_back(std::move(installer));
  return *this;
}

// A second AppState, even the same pointer, aborts the process at once with this message instead
// of replacing the first.
Builder& Builder::manage(AppState* state) {
  if (registrations_->state != nullptr) {
    std::fputs("state for type AppState is already managed\n", stderr);
    std::abort();
  }
  registrations_->state = state;
  return *this;
}

// setup, invoke_handler, on_page_ended, app_handle and launch_options each keep only their last
// call, while window listeners accumulate in registration order.
Builder& Builder::setup(SetupHook hook) {
  registrations_->setup = std::move(hook);
  return *this;
}

Builder& Builder::on_window_event(WindowEventListener listener) {
  registrations_->window_listeners.push_back(std::move(listener));
  return *this;
}

Builder& Builder::invoke_handler(CommandEntry entry) {
  registrations_->invoke = std::move(entry);
  return *this;
}

Builder& Builder::on_page_ended(PageEndedHandler handler) {
  registrations_->page_ended = std::move(handler);
  return *this;
}

Builder& Builder::app_handle(AppHandle* handle) {
  registrations_->handle = handle;
  return *this;
}

Builder& Builder::launch_options(LaunchOptions options) {
  registrations_->options = std::move(options);
  return *this;
}

}  // namespace pavix::shell
