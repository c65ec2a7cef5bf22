// Page downloads on WebKit: into the Downloads folder under a free name, followed to their end.
// The page that asked hears how each ended, and a failed one leaves nothing in the folder.
#include <sys/stat.h>

#include "shell/download_files.h"
#include "shell/download_path.h"
#include "shell/gtk.internal.h"

namespace pavix::shell {
namespace {

struct FollowedDownload {
  DownloadOutcome outcome;
  std::filesystem::path target;  // empty until decided
};

uint64_t expected_length(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  guint64 announced = response != nullptr ? webkit_uri_response_get_content_length(response) : 0;
  return announced > 0 ? announced : webkit_download_get_received_data_length(download);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto& run = *static_cast<FollowedDownload*>(data);
  std::filesystem::path folder = download_folder();
  g_mkdir_with_parents(folder.c_str(), 0700);
  run.target = unique_download_path(
      folder, safe_download_name(suggested != nullptr ? suggested : ""),
      [](const std::filesystem::path& candidate) {
        struct stat status{};
        return lstat(candidate.c_str(), &status) == 0;
      });
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, run.target.c_str());
  return TRUE;
}

void fail(FollowedDownload& run, WebKitDownload* download, const std::string& engine_reason) {
  remove_download_remains(run.target);
  if (!run.outcome.followed()) {
    run.outcome.failed(engine_reason, "");
    return;
  }
  std::filesystem::path folder = run.target.empty() ? download_folder() : run.target.parent_path();
  std::string reason = write_refusal(folder, expected_length(download)).value_or(engine_reason);
  run.outcome.failed(reason, folder.string());
}

void on_failed(WebKitDownload* download, GError* error, gpointer data) {
  fail(*static_cast<FollowedDownload*>(data), download,
       error != nullptr ? error->message : std::string());
}

// Also emitted after "failed".
void on_finished(WebKitDownload* download, gpointer data) {
  auto& run = *static_cast<FollowedDownload*>(data);
  if (run.outcome.ended()) {
    return;
  }
  const char* destination = webkit_download_get_destination(download);
  std::filesystem::path path = destination != nullptr ? destination : run.target;
  if (auto written = check_written(path, expected_length(download)); !written) {
    fail(run, download, written.error());
    return;
  }
  run.outcome.finished(path.string());
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto& app = *static_cast<GtkShellApp*>(data);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  // A download of no window's view was not the page's, whatever its address.
  OutcomeSink sink;
  if (uri != nullptr && app.shows_view(webkit_download_get_web_view(download))) {
    sink = app.downloads().claim(uri);
  }
  auto* run = new FollowedDownload{DownloadOutcome(std::move(sink)), {}};
  g_object_set_data_full(G_OBJECT(download), "pavix-followed", run,
                         [](gpointer p) { delete static_cast<FollowedDownload*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), run);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), run);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), run);
}

}  // namespace

std::filesystem::path download_folder() {
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (downloads != nullptr && downloads[0] != '\0') {
    return downloads;
  }
  return g_get_home_dir();
}

void follow_page_downloads(WebKitWebContext* context, GtkShellApp& app) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &app);
}

}  // namespace pavix::shell
