// Private declarations of the GTK 3 / WebKitGTK 4.1 backend; only src/shell includes this.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "shell/bridge_router.h"
#include "shell/builder.h"
#include "shell/download_watch.h"
#include "shell/engine_runtime.h"
#include "shell/gio.status_notifier.h"
#include "shell/page_policy.h"
#include "shell/page_restarts.h"
#include "shell/resource_table.h"
#include "shell/single_instance.h"

namespace pavix::shell {

class GtkShellApp;

class GtkShellWindow final : public Window {
 public:
  GtkShellWindow(GtkShellApp& app, const WindowSpec& spec, WebKitWebContext* context);
  const std::string& label() const override {
    return label_;
  }
  std::expected<bool, std::string> is_visible() override;
  Status show() override;
  Status hide() override;
  Status unminimize() override;
  Status set_focus() override;
  Status set_title(const std::string& title) override;

  WebKitWebView* view() const {
    return view_;
  }
  // Known only to the script injected into the window's top-level frame, which puts it in
  // front of every bridge message: a message without it came from another frame.
  const std::string& bridge_key() const {
    return bridge_key_;
  }
  GtkWidget* widget() const {
    return window_;
  }
  void destroy();

  // wkg.page_guard.cpp: the view kept on its page, and the session locked when the page's
  // document ends.
  const std::string& page_uri() const {
    return page_uri_;
  }
  // The committed document is the page, loaded from the page files: the bridge may answer it.
  bool shows_page() const {
    return is_page_document(document_, page_uri_);
  }
  void guard_page();
  void load_page();
  void on_load_changed(WebKitLoadEvent event);
  void on_load_failed();
  void on_web_process_terminated();

 private:
  void end_page();
  // Locks, then loads the page again unless it was lost too often in a row.
  void restore_page();

  GtkShellApp& app_;
  std::string label_;
  std::string bridge_key_;
  std::string page_uri_;
  LoadedDocument document_;
  bool load_committed_ = false;
  bool load_failed_ = false;
  bool load_ended_page_ = false;
  PageRestarts restarts_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

class GtkShellApp final : public App, public RunningApp {
 public:
  GtkShellApp(ShellContext context, std::shared_ptr<Builder::Registrations> registrations);

  // App
  Window* get_window(std::string_view label) override;
  AppState* app_state() override {
    return registrations_->state;
  }
  std::string package_version() const override {
    return context_.version;
  }
  Status set_accessory_activation_policy() override {
    return {};  // Linux has no Dock: nothing to switch off
  }
  std::expected<Image, std::string> decode_png(const std::vector<uint8_t>& png) override;
  Status create_tray_icon(TrayIconSpec spec) override;
  Status request_exit(int code) override;
  [[noreturn]] void cleanup_and_exit(int code) override;
  std::string restart() override;
  Status run_on_main_thread(std::function<void()> work) override;

  // RunningApp
  App& app() override {
    return *this;
  }
  int run(RunEventHandler on_run_event) override;

  // Backend internals.
  std::expected<void, std::string> initialise();  // event loop, plugins, web context
  const ShellContext& context() const {
    return context_;
  }
  const Builder::Registrations& registrations() const {
    return *registrations_;
  }
  const LaunchOptions& options() const {
    return registrations_->options;
  }
  void deliver_window_event(GtkShellWindow& window, WindowEvent& event);
  void handle_bridge_message(GtkShellWindow& window, JSCValue* value,
                             WebKitScriptMessageReply* reply);
  void evaluate_in(WebKitWebView* view, std::string script);
  // Locks the session: the page's document has ended.
  void end_page_session();
  Status launch_uri(const std::string& uri);
  ResourceTable& resources() {
    return resources_;
  }
  DownloadWatch& downloads() {
    return downloads_;
  }
  // view is the web view of one of the windows.
  bool shows_view(WebKitWebView* view);
  void on_view_close();
  void deliver_tray_event(const TrayIconEvent& event);
  void deliver_menu_event(const std::string& id);
  std::shared_ptr<PluginContext> make_plugin_context(std::shared_ptr<BridgeReply> reply);

 private:
  void prepare_engine_runtime();
  std::expected<void, std::string> start_single_instance();
  // The environment as the process received it, for the programs it starts.
  gchar** user_environment() const;
  void create_windows();
  void cleanup(bool destroy_windows);
  void deliver_run_event(const RunEvent& event);
  bool start_status_notifier(GDBusConnection* bus);
  void create_status_icon();
  void withdraw_tray();

  ShellContext context_;
  std::shared_ptr<Builder::Registrations> registrations_;
  EngineRuntime runtime_;
  WebKitWebContext* web_context_ = nullptr;
  PluginRegistry plugins_;
  std::unique_ptr<BridgeRouter> router_;
  ResourceTable resources_;
  DownloadWatch downloads_;
  std::unique_ptr<SingleInstanceListener> listener_;
  std::mutex windows_mutex_;
  std::map<std::string, std::unique_ptr<GtkShellWindow>, std::less<>> windows_;
  RunEventHandler on_run_event_;
  std::atomic<bool> loop_running_{false};
  int exit_code_ = 0;
  GtkStatusIcon* tray_ = nullptr;
  GtkWidget* tray_menu_ = nullptr;
  std::unique_ptr<TrayIconSpec> tray_spec_;
  std::unique_ptr<StatusNotifierItem> status_notifier_;

  friend WebKitWebContext* create_web_context(GtkShellApp& app);
};

// wkg.context.cpp: the one web context: storage, sandbox, page scheme, downloads, automation.
WebKitWebContext* create_web_context(GtkShellApp& app);
// wkg.download.cpp: downloads into the Downloads folder, each followed to its end.
void follow_page_downloads(WebKitWebContext* context, GtkShellApp& app);
// The user's Downloads folder, else home.
std::filesystem::path download_folder();
// wkg.page_guard.cpp: the script that keeps drops from navigating, for the top-level frame.
void add_page_guard_scripts(WebKitUserContentManager* content);

}  // namespace pavix::shell
