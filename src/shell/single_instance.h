// One running instance per user: a second process hands its working directory and arguments
// over a Unix socket in /tmp and exits. GTK-free, so the socket logic tests without a display.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pavix::shell {

// "/tmp/" + identifier with "." and "-" turned into "_" + "_si.sock".
std::filesystem::path single_instance_socket_path(std::string_view identifier);

// Working directory, two zero bytes, then the arguments joined by single zero bytes.
std::string encode_handover(std::string_view cwd, const std::vector<std::string>& args);

struct Handover {
  std::string cwd;
  std::vector<std::string> args;
};
// The inverse of encode_handover; a message without the two-zero separator is malformed.
std::optional<Handover> decode_handover(std::string_view message);

enum class ConnectOutcome {
  HandedOver,      // a running instance took the message: this process should exit 0
  NoInstance,      // nothing there, or a stale socket that was removed: become the instance
  NotOurs,         // the path exists but is not a socket owned by us: run without single instance
  Failed,          // another failure while connecting or sending: run without single instance
};

// The client side: lstat the path, connect only to our own uid's socket, send the message.
// Without a message it only probes (HandedOver then means: an instance is listening).
ConnectOutcome hand_over_to_running_instance(const std::filesystem::path& socket_path,
                                             std::optional<std::string_view> message);

using HandoverCallback = std::function<void(Handover)>;

// The listening side. Accepts hand-overs on its own thread, only from peers of our uid.
class SingleInstanceListener {
 public:
  // Binds under umask 077 and starts the accept thread.
  static std::expected<std::unique_ptr<SingleInstanceListener>, std::string> start(
      std::filesystem::path socket_path, HandoverCallback callback);
  ~SingleInstanceListener();
  SingleInstanceListener(const SingleInstanceListener&) = delete;
  SingleInstanceListener& operator=(const SingleInstanceListener&) = delete;

  // Stops accepting and removes the socket file (a failure to remove is ignored). Idempotent.
  void close_and_remove();
  const std::filesystem::path& path() const {
    return path_;
  }

 private:
  SingleInstanceListener(std::filesystem::path path, int listen_fd, int wake_fd_read,
                         int wake_fd_write, HandoverCallback callback);
  void accept_loop();

  std::filesystem::path path_;
  int listen_fd_;
  int wake_read_;
  int wake_write_;
  HandoverCallback callback_;
  ino_t inode_ = 0;
  std::atomic<bool> closed_{false};
  std::thread thread_;
};

}  // namespace pavix::shell
