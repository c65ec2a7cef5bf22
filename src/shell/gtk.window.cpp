// A window with its web view: size and minimum, close requests to the listeners, the bridge
// handler, the opener's click script, navigation kept on the page, new windows to the opener.
#include <sys/random.h>

#include <cstdio>

#include "shell/gtk.internal.h"
#include "shell/shell_plugins.h"

namespace pavix::shell {
namespace {

constexpr const char* kBridgeName = "pavix";

// 128 random bits as hexadecimal: a script text, never a password.
std::string new_bridge_key() {
  uint8_t bytes[16];
  size_t filled = 0;
  while (filled < sizeof bytes) {
    ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      std::abort();  // no random source: nothing safe to go on with
    }
    filled += static_cast<size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (uint8_t byte : bytes) {
    key.push_back(kHex[byte >> 4]);
    key.push_back(kHex[byte & 0xF]);
  }
  return key;
}

// Runs in the top-level frame only, before the page's scripts: every message the frame posts
// carries the key; the handler of any other frame posts without it.
std::string bridge_key_script(const std::string& key) {
  return "(() => {\n"
         "  const handler = window.webkit && window.webkit.messageHandlers &&\n"
         "    window.webkit.messageHandlers." + std::string(kBridgeName) + ";\n"
         "  if (!handler) { return; }\n"
         "  const post = handler.postMessage.bind(handler);\n"
         "  handler.postMessage = (message) => post(\"" + key + "\" + String(message));\n"
         // A script object that nothing holds may be collected and made anew without the
         // replaced method: the window holds this one for the document's life.
         "  Object.defineProperty(window, Symbol(), { value: handler });\n"
         "})();\n";
}

std::string action_uri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

void open_externally(GtkShellApp& app, const std::string& uri) {
  if (app.context().opener_url_allowed && app.context().opener_url_allowed(uri)) {
    (void)app.launch_uri(uri);
  }
}

struct BridgeTarget {
  GtkShellApp* app;
  GtkShellWindow* window;
};

// Whatever starts it (a drop, a link, script, a key), a navigation leads only to the page.
// History is refused too: an old entry of the page could come back from the engine's cache
// without a new load, showing what the page held before the session was locked.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* target = static_cast<BridgeTarget*>(data);
  auto& app = *target->app;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(navigation);
    const bool from_history =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD;
    const std::string uri = action_uri(action);
    if (from_history || !navigation_allowed(uri, target->window->page_uri())) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    // A download that the page named starts as a download of its own: as a navigation of the
    // page, the page's next link would cancel it before it became one.
    if (!app.downloads().file_name_of(uri).empty()) {
      webkit_policy_decision_ignore(decision);
      g_object_unref(webkit_web_view_download_uri(view, uri.c_str()));
      return TRUE;
    }
    return FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // A blob: address passes as a navigation, because the page's downloads are links to one
    // (they become downloads before any response). As the top-level document it would replace
    // the page: refused here, where the frame is known, like any other document but the page.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    if (webkit_response_policy_decision_is_main_frame_main_resource(response) &&
        (uri == nullptr || without_fragment(uri) != target->window->page_uri())) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    open_externally(app,
                    action_uri(webkit_navigation_policy_decision_get_navigation_action(navigation)));
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  open_externally(*static_cast<GtkShellApp*>(data), action_uri(action));
  return nullptr;
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* target = static_cast<BridgeTarget*>(data);
  target->app->handle_bridge_message(*target->window, value, reply);
  return TRUE;
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* target = static_cast<BridgeTarget*>(data);
  WindowEvent event{WindowEventKind::CloseRequested};
  target->app->deliver_window_event(*target->window, event);
  return event.prevent_close ? TRUE : FALSE;
}

void on_view_close(WebKitWebView*, gpointer data) {
  static_cast<GtkShellApp*>(data)->on_view_close();
}

// For the start-up benchmark only: when PAVIX_LOAD_MARKER names a file, the moment the page
// finished loading (CLOCK_MONOTONIC, ns) is appended to it.
void mark_page_loaded(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  const char* marker = g_getenv("PAVIX_LOAD_MARKER");
  if (event != WEBKIT_LOAD_FINISHED || marker == nullptr || marker[0] == '\0') {
    return;
  }
  std::string line = std::to_string(g_get_monotonic_time() * 1000) + "\n";
  if (FILE* file = std::fopen(marker, "a")) {
    std::fputs(line.c_str(), file);
    std::fclose(file);
  }
}

}  // namespace

GtkShellWindow::GtkShellWindow(GtkShellApp& app, const WindowSpec& spec,
                               WebKitWebContext* context)
    : app_(app), label_(spec.label) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), spec.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), spec.width, spec.height);
  gtk_window_set_resizable(GTK_WINDOW(window_), spec.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), spec.decorations);
  if (spec.min_width || spec.min_height) {
    GdkGeometry hints{};
    hints.min_width = spec.min_width.value_or(0);
    hints.min_height = spec.min_height.value_or(0);
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  const Image& icon = app.context().window_icon;
  if (icon.width > 0 && icon.rgba.size() == size_t{icon.width} * icon.height * 4) {
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8,
                                                  static_cast<int>(icon.width),
                                                  static_cast<int>(icon.height),
                                                  static_cast<int>(icon.width * 4));
    gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
  }
  bridge_key_ = new_bridge_key();
  auto* target = new BridgeTarget{&app, this};  // lives as long as the window: the whole run
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), target);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeName,
                                                                         nullptr);
  g_signal_connect(content, "script-message-with-reply-received::pavix",
                   G_CALLBACK(on_script_message), target);
  WebKitUserScript* key_script = webkit_user_script_new(
      bridge_key_script(bridge_key_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, key_script);
  webkit_user_script_unref(key_script);
  if (app.registrations().opener) {
    WebKitUserScript* script = webkit_user_script_new(
        std::string(opener_click_script()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  add_page_guard_scripts(content);

  WebKitSettings* settings = webkit_settings_new();
#ifdef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#else
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", content, "settings", settings,
                                       "is-controlled-by-automation", app.options().automation,
                                       nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), target);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), &app);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), &app);
  g_signal_connect(view_, "load-changed", G_CALLBACK(mark_page_loaded), nullptr);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  page_uri_ = page_address(spec.url);
  guard_page();
  load_page();
  if (spec.visible) {
    gtk_widget_show_all(window_);
    if (spec.focus) {
      gtk_window_present(GTK_WINDOW(window_));
    }
  } else {
    gtk_widget_show(GTK_WIDGET(view_));
  }
}

namespace {
constexpr const char* kDestroyed = "the window was destroyed";
}

std::expected<bool, std::string> GtkShellWindow::is_visible() {
  if (window_ == nullptr) {
    return std::unexpected(kDestroyed);
  }
  return gtk_widget_get_visible(window_) != FALSE;
}

Status GtkShellWindow::show() {
  if (window_ == nullptr) {
    return std::unexpected(kDestroyed);
  }
  gtk_widget_show(window_);
  return {};
}

Status GtkShellWindow::hide() {
  if (window_ == nullptr) {
    return std::unexpected(kDestroyed);
  }
  gtk_widget_hide(window_);
  return {};
}

Status GtkShellWindow::unminimize() {
  if (window_ == nullptr) {
    return std::unexpected(kDestroyed);
  }
  gtk_window_deiconify(GTK_WINDOW(window_));
  return {};
}

Status GtkShellWindow::set_focus() {
  if (window_ == nullptr) {
    return std::unexpected(kDestroyed);
  }
  gtk_window_present_with_time(GTK_WINDOW(window_), GDK_CURRENT_TIME);
  return {};
}

Status GtkShellWindow::set_title(const std::string& title) {
  if (window_ == nullptr) {
    return std::unexpected(kDestroyed);
  }
  gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  return {};
}

void GtkShellWindow::destroy() {
  if (window_ != nullptr) {
    gtk_widget_destroy(window_);
    window_ = nullptr;
    view_ = nullptr;
  }
}

}  // namespace pavix::shell
