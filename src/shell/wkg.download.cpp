// Page downloads on WebKit: each written in a private folder of its own inside the Downloads
// folder, then published under a free name without replacing anything, followed to its end.
// The page that asked hears how each ended, and a failed one leaves nothing in the folder.
#include <sys/stat.h>

#include <optional>

#include "shell/download_claim.h"
#include "shell/download_files.h"
#include "shell/download_path.h"
#include "shell/gtk.internal.h"
#include "shell/shell_texts.h"

namespace pavix::shell {
namespace {

struct FollowedDownload {
  GtkShellApp* app;
  std::string uri;
  DownloadOutcome outcome;
  std::string named;                     // the page's name for the file; started directly
  unsigned restarts = 0;                 // earlier starts of it that the engine failed
  bool destined = false;                 // the engine has asked where the file goes
  std::optional<PrivateDownload> claim;  // from the decided destination until the end
};

// The engine's errors about a blob the download reads, which carry no words of their own.
bool blob_error(const GError* error) {
  return error != nullptr && error->domain == g_quark_from_static_string("WebKitBlobResource");
}

struct PendingRestart {
  GtkShellApp* app;
  WebKitWebView* view;  // held until the restart
  std::string uri;
};

gboolean restart_download(gpointer data) {
  auto& restart = *static_cast<PendingRestart*>(data);
  if (restart.app->shows_view(restart.view)) {
    g_object_unref(webkit_web_view_download_uri(restart.view, restart.uri.c_str()));
  }
  return G_SOURCE_REMOVE;
}

// A download that the shell started reads the page's blob in another process than the page
// that made it, and under load that process may not know the blob yet: nothing was written,
// so the same address is started again and the page hears only the one that ends.
bool restarted(FollowedDownload& run, WebKitDownload* download, const GError* error) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (!blob_error(error) || run.destined || !run.outcome.followed() || run.outcome.ended() ||
      run.restarts >= kMaxDownloadRestarts || view == nullptr || !run.app->shows_view(view)) {
    return false;
  }
  run.app->downloads().follow(run.uri, run.outcome.hand_on(), run.named, run.restarts + 1);
  g_timeout_add_full(G_PRIORITY_DEFAULT, download_restart_delay_ms(run.restarts), restart_download,
                     new PendingRestart{run.app, WEBKIT_WEB_VIEW(g_object_ref(view)), run.uri},
                     [](gpointer data) {
                       auto* restart = static_cast<PendingRestart*>(data);
                       g_object_unref(restart->view);
                       delete restart;
                     });
  return true;
}

uint64_t expected_length(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  guint64 announced = response != nullptr ? webkit_uri_response_get_content_length(response) : 0;
  return announced > 0 ? announced : webkit_download_get_received_data_length(download);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto& run = *static_cast<FollowedDownload*>(data);
  run.destined = true;
  std::filesystem::path folder = download_folder();
  // A download started directly has no suggested name of its own.
  std::string name = !run.named.empty() ? run.named : (suggested != nullptr ? suggested : "");
  auto claim = PrivateDownload::create(folder, safe_download_name(name));
  if (!claim) {
    // Told first: the cancel's own "failed" then finds the outcome given.
    run.outcome.failed(claim.error(), run.outcome.followed() ? folder.string() : "");
    webkit_download_cancel(download);
    return TRUE;
  }
  run.claim.emplace(std::move(*claim));
  // Nothing is at that name: the folder was made just now, and only for this download.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, run.claim->file_path().c_str());
  return TRUE;
}

void fail(FollowedDownload& run, WebKitDownload* download, const std::string& engine_reason) {
  run.claim.reset();
  if (!run.outcome.followed()) {
    run.outcome.failed(engine_reason, "");
    return;
  }
  std::filesystem::path folder = download_folder();
  std::string reason = write_refusal(folder, expected_length(download)).value_or(engine_reason);
  run.outcome.failed(reason, folder.string());
}

void on_failed(WebKitDownload* download, GError* error, gpointer data) {
  auto& run = *static_cast<FollowedDownload*>(data);
  if (restarted(run, download, error)) {
    return;
  }
  std::string reason = error != nullptr ? error->message : "";
  if (reason.empty() && blob_error(error)) {
    reason = texts::kDownloadDataUnreadable;
  }
  fail(run, download, reason);
}

// Also emitted after "failed".
void on_finished(WebKitDownload* download, gpointer data) {
  auto& run = *static_cast<FollowedDownload*>(data);
  if (run.outcome.ended()) {
    run.claim.reset();
    return;
  }
  if (!run.claim) {
    fail(run, download, std::string());
    return;
  }
  auto published = run.claim->publish(expected_length(download));
  if (!published) {
    fail(run, download, published.error());
    return;
  }
  run.claim.reset();
  run.outcome.finished(published->string());
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto& app = *static_cast<GtkShellApp*>(data);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  // A download of no window's view was not the page's, whatever its address.
  OutcomeSink sink;
  std::string named;
  unsigned restarts = 0;
  if (uri != nullptr && app.shows_view(webkit_download_get_web_view(download))) {
    named = app.downloads().file_name_of(uri);
    restarts = app.downloads().restarts_of(uri);
    sink = app.downloads().claim(uri);
  }
  auto* run = new FollowedDownload{&app,
                                   uri != nullptr ? uri : "",
                                   DownloadOutcome(std::move(sink)),
                                   std::move(named),
                                   restarts,
                                   false,
                                   std::nullopt};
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
  // The engine creates a download's file itself, with the mask of its processes, which start
  // after this and inherit it: so the backup is the owner's alone from its first byte. Every
  // file of the program's own is private already.
  umask(077);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &app);
}

}  // namespace pavix::shell
