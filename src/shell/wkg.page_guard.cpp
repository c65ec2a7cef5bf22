// The view's page guarded against the engine's own paths: drops do not navigate, the context
// menu has no browser controls, no engine error page is shown, and when the page's document
// ends (a reload, a failed load, a lost web process) the session is locked before the page
// loads again.
#include <cstdio>

#include "shell/context_menu_policy.h"
#include "shell/gtk.internal.h"
#include "shell/shell_texts.h"

namespace pavix::shell {
namespace {

// A drop the document does not take would make the engine load the dropped address. Taken
// here, outside the fields, it does nothing; a field keeps the engine's own drop (text into an
// input, a file into the import field).
constexpr const char* kDropGuardScript = R"((() => {
  const inField = (target) => {
    const element = target instanceof Element ? target : target && target.parentElement;
    return !!element && (element.closest("input, textarea") !== null || element.isContentEditable);
  };
  const take = (event) => {
    if (!inField(event.target)) {
      event.preventDefault();
    }
  };
  window.addEventListener("dragover", take, true);
  window.addEventListener("drop", take, true);
})();
)";

MenuEntryKind menu_entry_kind(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item)) {
    return MenuEntryKind::Separator;
  }
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
      return MenuEntryKind::Navigation;
    default:
      return MenuEntryKind::Other;
  }
}

// TRUE: no menu at all, when nothing of it is left.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  std::vector<WebKitContextMenuItem*> items;
  std::vector<MenuEntryKind> kinds;
  for (GList* entry = webkit_context_menu_get_items(menu); entry != nullptr; entry = entry->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(entry->data);
    items.push_back(item);
    kinds.push_back(menu_entry_kind(item));
  }
  std::vector<bool> kept = kept_menu_entries(kinds);
  bool any_kept = false;
  for (size_t i = 0; i < items.size(); ++i) {
    if (kept[i]) {
      any_kept = true;
      continue;
    }
    webkit_context_menu_remove(menu, items[i]);
  }
  return any_kept ? FALSE : TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  static_cast<GtkShellWindow*>(data)->on_load_changed(event);
}

// TRUE: the engine shows no error page of its own; the guard decides what follows.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  // A load cancelled for a newer one: that one decides.
  if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    static_cast<GtkShellWindow*>(data)->on_load_failed();
  }
  return TRUE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  static_cast<GtkShellWindow*>(data)->on_web_process_terminated();
}

}  // namespace

void add_page_guard_scripts(WebKitUserContentManager* content) {
  WebKitUserScript* script =
      webkit_user_script_new(kDropGuardScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

void GtkShellApp::end_page_session() {
  if (registrations_->page_ended) {
    registrations_->page_ended(*this);
  }
}

void GtkShellWindow::guard_page() {
  g_signal_connect(view_, "context-menu", G_CALLBACK(pavix::shell::on_context_menu), nullptr);
  g_signal_connect(view_, "load-changed", G_CALLBACK(pavix::shell::on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(pavix::shell::on_load_failed), this);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(pavix::shell::on_web_process_terminated), this);
}

void GtkShellWindow::load_page() {
  if (view_ == nullptr) {
    return;
  }
  webkit_web_view_load_uri(view_, page_uri_.c_str());
}

void GtkShellWindow::end_page() {
  document_ = LoadedDocument{};
  app_.end_page_session();
}

// Locked when a new document starts and again when it commits, before any of its scripts: the
// old page may still have unlocked in between. A blob: address is no document (a download,
// or refused at its response), so it ends nothing.
void GtkShellWindow::on_load_changed(WebKitLoadEvent event) {
  const char* uri = webkit_web_view_get_uri(view_);
  std::string_view address = uri != nullptr ? uri : "";
  if (event == WEBKIT_LOAD_STARTED) {
    load_committed_ = false;
    load_failed_ = false;
    load_ended_page_ = !address.starts_with("blob:");
    if (load_ended_page_) {
      end_page();
    }
    return;
  }
  if (event == WEBKIT_LOAD_COMMITTED) {
    load_committed_ = true;
    document_ = LoadedDocument{std::string(address), load_failed_};
    app_.end_page_session();
    // Whatever got past the policy does not stay: the page comes back in its place.
    if (!shows_page()) {
      restore_page();
    }
  }
}

// A load that ended the page and then failed leaves no page behind: it comes back, locked.
void GtkShellWindow::on_load_failed() {
  load_failed_ = true;
  if (load_committed_ || load_ended_page_) {
    restore_page();
  }
}

void GtkShellWindow::on_web_process_terminated() {
  restore_page();
}

void GtkShellWindow::restore_page() {
  end_page();
  RestartVerdict verdict = restarts_.page_lost(PageRestarts::Clock::now());
  if (verdict == RestartVerdict::Stop) {
    std::fprintf(stderr, "%s\n", texts::kPageNotReloaded);
    std::fflush(stderr);
    // The engine's last frame may still show the vault.
    if (view_ != nullptr) {
      gtk_widget_hide(GTK_WIDGET(view_));
    }
  }
  if (verdict != RestartVerdict::Reload) {
    return;
  }
  // Out of the engine's signal: the view starts its new web process from the main loop.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        static_cast<GtkShellWindow*>(data)->load_page();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

}  // namespace pavix::shell
