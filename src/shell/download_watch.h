// Page downloads that the page asked to hear the end of: the page names the blob address it is
// about to download (and the file's name), and the download of exactly that address, once
// started, tells its one outcome to the page's channel. Any other download is saved all the same
// and tells nobody.
// GTK-free: the web view's download signals drive it.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "shell/plugin_command.h"

namespace pavix::shell {

// Takes one outcome message (JSON text) for the page.
using OutcomeSink = std::function<void(std::string message_json)>;

// {"event":"Finished","data":{"path":PATH}}: the file is there, whole.
std::string finished_message(std::string_view path);
// {"event":"Failed","data":{"reason":REASON,"folder":FOLDER}}: nothing was kept.
std::string failed_message(std::string_view reason, std::string_view folder);

// The engine can fail a download the shell starts because the page's blob is not yet known
// where the download runs, though the page holds it: such a start is tried again this many
// times, each after a longer wait, before the failure is told.
inline constexpr unsigned kMaxDownloadRestarts = 5;
// The wait before restart number restarts + 1.
unsigned download_restart_delay_ms(unsigned restarts);

// One download's end, told at most once: the engine signals "finished" after "failed" too.
class DownloadOutcome {
 public:
  // An empty sink: a download that nobody asked about.
  explicit DownloadOutcome(OutcomeSink sink = {}) : sink_(std::move(sink)) {}
  void finished(std::string_view path);
  // An empty reason is told as the shell's own words for a failure nobody named.
  void failed(std::string_view reason, std::string_view folder);
  // Ends this outcome without telling anything and gives the sink to a download that takes
  // this one's place.
  OutcomeSink hand_on();
  bool ended() const {
    return ended_;
  }
  bool followed() const {
    return static_cast<bool>(sink_);
  }

 private:
  void tell(std::string message);
  OutcomeSink sink_;
  bool ended_ = false;
};

class DownloadWatch {
 public:
  // A page that asks and never downloads must not grow the list without end.
  static constexpr size_t kMaxPending = 8;

  // restarts: how many starts of this download the engine has already failed.
  void follow(std::string url, OutcomeSink sink, std::string file_name = {}, unsigned restarts = 0);
  // The sink that asked for url, taken out (each request hears one download); empty when none.
  OutcomeSink claim(std::string_view url);
  // The file name the page gave with url, while url is still waited for; empty when none.
  std::string file_name_of(std::string_view url) const;
  // The restarts given with url, while url is still waited for; 0 when none.
  unsigned restarts_of(std::string_view url) const;

 private:
  struct Request {
    std::string url;
    OutcomeSink sink;
    std::string file_name;
    unsigned restarts = 0;
  };
  std::deque<Request> pending_;
};

// plugin:event|listen {event: "download-ended", url: "blob:...", handler: channel, fileName?}:
// answers {"folder": FOLDER} (where the file will go) at once; the outcome comes later on the
// channel.
// The event plugin's listen is already among the page's permissions, so hearing a download needs
// no permission of its own. Main thread only, like
// the download signals that claim from watch.
void register_download_plugin(PluginRegistry& registry, DownloadWatch& watch,
                              std::function<std::string()> folder);

}  // namespace pavix::shell
