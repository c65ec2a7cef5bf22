// One running instance per user: a second process hands its working directory and arguments
// over a Unix socket in the user's runtime folder and exits. GTK-free, so the socket logic tests
// without a display.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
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

// The identifier with "." and "-" turned into "_", followed by "_si.sock".
std::string single_instance_socket_name(std::string_view identifier);

struct SocketLocation {
  std::filesystem::path path;
  std::string fallback_reason;  // why the socket is in /tmp; empty in the runtime folder
};

// In runtime_dir ($XDG_RUNTIME_DIR) when that is an absolute path to a folder, not a link, of
// our uid with mode 0700: nobody else can place anything there. Otherwise in /tmp, which every
// local user shares, so the checks on the socket and the lock file are all that guard it.
SocketLocation single_instance_socket_location(std::string_view identifier,
                                               const char* runtime_dir);

// Whether the path fits a Unix socket address.
bool fits_socket_address(const std::filesystem::path& path);

// Working directory, two zero bytes, then the arguments joined by single zero bytes.
std::string encode_handover(std::string_view cwd, const std::vector<std::string>& args);

struct Handover {
  std::string cwd;
  std::vector<std::string> args;
};
// The inverse of encode_handover; a message without the two-zero separator is malformed.
std::optional<Handover> decode_handover(std::string_view message);

using Deadline = std::chrono::steady_clock::time_point;
// How long a hand-over may take, on either side: a peer that has not sent its whole message by
// then is dropped, and a launch that has not delivered its message by then gives up.
inline constexpr std::chrono::milliseconds kHandoverDeadline{2000};

enum class ConnectOutcome {
  HandedOver,      // a running instance took the message: this process should exit 0
  NoInstance,      // nothing there, or a stale socket that was removed: become the instance
  NotOurs,         // the path exists but is not a socket owned by us: run without single instance
  Failed,          // another failure while connecting or sending: run without single instance
  TimedOut,        // a socket is there but did not take the message before the deadline
};

// The client side: lstat the path, connect only to our own uid's socket, send the message, all
// before the deadline. Without a message it only probes (HandedOver then means: an instance is
// listening). A stale socket is removed, so call it under the instance lock (claim_instance).
ConnectOutcome hand_over_to_running_instance(const std::filesystem::path& socket_path,
                                             std::optional<std::string_view> message,
                                             Deadline deadline = std::chrono::steady_clock::now() +
                                                                 kHandoverDeadline);

using HandoverCallback = std::function<void(Handover)>;

struct ListenError {
  int error_number;
  std::string message;
};

// The listening side. Serves hand-overs on its own thread, only from peers of our uid: every
// peer is read without blocking and dropped once kHandoverDeadline has passed since it was
// accepted, so no peer holds up another and the accept queue keeps draining.
class SingleInstanceListener {
 public:
  // Binds under umask 077 and starts the serving thread.
  static std::expected<std::unique_ptr<SingleInstanceListener>, std::string> start(
      std::filesystem::path socket_path, HandoverCallback callback);
  // The same, keeping bind's errno so a caller can tell a lost race (EADDRINUSE) from the rest.
  static std::expected<std::unique_ptr<SingleInstanceListener>, ListenError> bind_and_serve(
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
  void serve_loop();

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
