// The benchmark's peer: a bare GTK window with a WebKitGTK view that loads the same page files
// from a folder, with nothing else of Pavix. Usage: pavix_bare_webview PAGE_DIR
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

std::string page_dir;

// Picked by suffix alone, first match wins: "/js/app.js" gives text/javascript, while "/logo.png"
// matches nothing and falls through to application/octet-stream.
const char* content_type_of(const std::string& path) {
  struct Type {
    const char* extension;
    const char* type;
  } types[] = {{".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"},
               {".svg", "image/svg+xml"}};
  for (const Type& t : types) {
    if (path.ends_with(t.extension)) {
      return t.type;
    }
  }
  return "application/octet-stream";
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.find("..") != std::string::npos) {
    path = "/missing";
  }
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents((page_dir + path).c_str(), &contents, &length, &error)) {
    // A missing or unreadable file ends the request with GLib's error, which is freed here once
    // WebKit has it.
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The stream takes over contents and frees them with g_free when it is done, so no free follows
  // here.
  GInputStream* stream = g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), content_type_of(path));
  g_object_unref(stream);
}

// Acts only when a load finishes and PAVIX_LOAD_MARKER is set. It appends one line per finished
// load, in monotonic nanoseconds: microseconds times 1000, so 2500000 µs is written as 2500000000.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  const char* marker = g_getenv("PAVIX_LOAD_MARKER");
  if (event != WEBKIT_LOAD_FINISHED || marker == nullptr) {
    return;
  }
  if (FILE* file = std::fopen(marker, "a")) {
    std::fprintf(file, "%lld\n", static_cast<long long>(g_get_monotonic_time()) * 1000);
    std::fclose(file);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Takes exactly one argument; anything else prints the usage and exits 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PAGE_DIR\n", argv[0]);
    return 2;
  }
  page_dir = argv[1];
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "pavix", serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "pavix");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "pavix://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
