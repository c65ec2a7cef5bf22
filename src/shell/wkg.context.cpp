// The web context: persistent storage under the identifier, the sandbox, preferred languages,
// the page-file scheme with its policy header, downloads into the Downloads folder, and the
// WebDriver hooks when started with --automation.
#include <set>

#include "shell/gtk.internal.h"
#include "vault/private_folder.h"

namespace pavix::shell {
namespace {

void serve_page_file(WebKitURISchemeRequest* request, gpointer data) {
  auto& app = *static_cast<GtkShellApp*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<PageResponse> page;
  if (path != nullptr && app.context().serve_page) {
    page = app.context().serve_page(path);
  }
  // Answered, never failed: a failed request would become the engine's own error page, a
  // document without the page's policy.
  if (!page) {
    page = PageResponse{404, "text/plain; charset=utf-8", {}, "default-src 'none'"};
  }
  auto* body = new std::vector<uint8_t>(std::move(page->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::vector<uint8_t>*>(p); },
      body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(page->status), nullptr);
  // Setting headers drops the content type given separately, so it goes in here too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", page->content_type.c_str());
  if (!page->csp.empty()) {
    soup_message_headers_append(headers, "Content-Security-Policy", page->csp.c_str());
  }
  webkit_uri_scheme_response_set_content_type(response, page->content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// "ja_JP.UTF-8" and friends as the web's "ja-JP"; "C" and "POSIX" say nothing.
std::vector<std::string> preferred_languages() {
  std::vector<std::string> languages;
  std::set<std::string> seen;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
    std::string text = *name;
    if (text == "C" || text == "POSIX" || text.find_first_of(".@") != std::string::npos) {
      continue;
    }
    for (char& c : text) {
      if (c == '_') {
        c = '-';
      }
    }
    if (seen.insert(text).second) {
      languages.push_back(text);
    }
  }
  return languages;
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto& app = *static_cast<GtkShellApp*>(data);
  for (const WindowSpec& spec : app.context().windows) {
    if (auto* window = static_cast<GtkShellWindow*>(app.get_window(spec.label))) {
      return window->view();
    }
  }
  return nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto& app = *static_cast<GtkShellApp*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "pavix");
  unsigned major = 0;
  unsigned minor = 0;
  unsigned micro = 0;
  std::sscanf(app.context().version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major),
                                      static_cast<guint64>(minor), static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

}  // namespace

WebKitWebContext* create_web_context(GtkShellApp& app) {
  const std::string& identifier = app.context().identifier;
  std::string data_dir = std::string(g_get_user_data_dir()) + "/" + identifier;
  std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + identifier;
  // WebKit keeps the page's storage in folders of its own under these; made private first, so
  // that what it creates there is reachable by nobody else.
  (void)ensure_private_folder(data_dir);
  (void)ensure_private_folder(cache_dir);
  // Persistent, never ephemeral: the page keeps its theme and language choice here.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  std::vector<std::string> languages = preferred_languages();
  if (!languages.empty()) {
    std::vector<const gchar*> list;
    for (const std::string& language : languages) {
      list.push_back(language.c_str());
    }
    list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context, list.data());
  }

  webkit_web_context_register_uri_scheme(context, kPageScheme, serve_page_file, &app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);

  follow_page_downloads(context, app);

  if (app.options().automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &app);
  }
  return context;
}

}  // namespace pavix::shell
