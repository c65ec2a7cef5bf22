// pavix-drag-source: a small window at a given place that another program's drag starts from,
// for the end-to-end tests. It offers an address (as a link, the way a browser drags one) or a
// plain text, says "ready" once it is shown and "ended" when a drag is over.
//   pavix-drag-source X Y --uri ADDRESS | --text TEXT
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum Target : guint { kUriList, kMozUrl, kText };

struct Offer {
  bool uri = false;
  std::string value;
};

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint,
                      gpointer user) {
  const auto* offer = static_cast<Offer*>(user);
  if (info == kUriList) {
    const gchar* uris[] = {offer->value.c_str(), nullptr};
    gtk_selection_data_set_uris(data, const_cast<gchar**>(uris));
    return;
  }
  if (info == kMozUrl) {
    // UTF-16: the address, a line feed, its title.
    std::string text = offer->value + "\n" + offer->value;
    glong written = 0;
    gunichar2* wide = g_utf8_to_utf16(text.c_str(), -1, nullptr, &written, nullptr);
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 16,
                           reinterpret_cast<const guchar*>(wide), static_cast<gint>(written * 2));
    g_free(wide);
    return;
  }
  gtk_selection_data_set_text(data, offer->value.c_str(), -1);
}

void on_drag_end(GtkWidget*, GdkDragContext*, gpointer) {
  std::puts("ended");
  std::fflush(stdout);
}

gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer) {
  std::puts("ready");
  std::fflush(stdout);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || (std::strcmp(argv[3], "--uri") != 0 && std::strcmp(argv[3], "--text") != 0)) {
    std::fprintf(stderr, "usage: %s X Y --uri ADDRESS | --text TEXT\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  Offer offer{std::strcmp(argv[3], "--uri") == 0, argv[4]};

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "pavix-drag-source");
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 80);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new(offer.uri ? "link" : "text"));
  gtk_container_add(GTK_CONTAINER(window), box);

  GtkTargetEntry link_targets[] = {
      {const_cast<gchar*>("text/uri-list"), 0, kUriList},
      {const_cast<gchar*>("text/x-moz-url"), 0, kMozUrl},
      {const_cast<gchar*>("text/plain"), 0, kText},
  };
  GtkTargetEntry text_targets[] = {
      {const_cast<gchar*>("text/plain"), 0, kText},
      {const_cast<gchar*>("UTF8_STRING"), 0, kText},
  };
  if (offer.uri) {
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, link_targets, G_N_ELEMENTS(link_targets),
                        static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_LINK));
  } else {
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, text_targets, G_N_ELEMENTS(text_targets),
                        static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE));
  }
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), &offer);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
