// The single-instance socket: path, hand-over message, client and listener.
#include "shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>

#include "shell/instance_lock.h"

namespace pavix::shell {
namespace {

// A hand-over is a path and a few arguments; anything larger is not one of ours.
constexpr size_t kMaxHandoverBytes = 1 << 20;
// Peers served at once; past this the oldest is dropped, so a flood cannot fill the accept queue.
constexpr size_t kMaxPeers = 64;
// Peers are accepted as they come, so the queue only has to absorb a burst.
constexpr int kListenBacklog = 32;
// How long close_and_remove waits for the instance lock before it checks and removes the socket
// file anyway.
constexpr std::chrono::milliseconds kCloseLockWait{500};

// Fails when the path has no room for its terminating zero in sun_path. The memset supplies that
// zero, because the copy stops at the path's length.
bool fill_address(const std::filesystem::path& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (!fits_socket_address(path)) {
    return false;
  }
  std::memcpy(address.sun_path, text.data(), text.size());
  return true;
}

// SO_PEERCRED gives the uid of the process at the other end of the connection. A failed query
// counts as not ours.
bool peer_is_our_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
    return false;
  }
  return credentials.uid == getuid();
}

// Rounds up, so a deadline 0.3 ms away still gives poll 1 ms rather than 0. A deadline already
// passed gives 0, which makes poll return at once.
int milliseconds_until(Deadline deadline) {
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

// Waits for events on one descriptor until the deadline; false when the deadline passed first.
bool wait_for(int fd, short events, Deadline deadline) {
  // Retries only on EINTR, with the timeout worked out again from the deadline. Any other poll
  // error returns false, the same as a timeout.
  while (true) {
    pollfd entry{fd, events, 0};
    int ready = poll(&entry, 1, milliseconds_until(deadline));
    if (ready > 0) {
      return true;
    }
    if (ready == 0) {
      return false;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}

enum class SendResult { Sent, TimedOut, Failed };

// The socket is nonblocking, so send writes what fits and a partial write loops for the rest. On
// EAGAIN it waits for room until the deadline. MSG_NOSIGNAL turns a closed peer into EPIPE, which
// ends as Failed, instead of SIGPIPE.
SendResult send_all(int fd, std::string_view bytes, Deadline deadline) {
  while (!bytes.empty()) {
    ssize_t written = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (written >= 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
      continue;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return SendResult::Failed;
    }
    if (!wait_for(fd, POLLOUT, deadline)) {
      return SendResult::TimedOut;
    }
  }
  return SendResult::Sent;
}

// 0 once connected, else the errno that ended the attempt (ETIMEDOUT: the deadline passed).
int connect_before(int fd, const sockaddr_un& address, Deadline deadline) {
  while (true) {
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      return 0;
    }
    int error = errno;
    if (error == EINTR) {
      continue;
    }
    // A nonblocking connect is still pending. Once the socket is writable, SO_ERROR holds the
    // connect's outcome, 0 on success.
    if (error == EINPROGRESS) {
      if (!wait_for(fd, POLLOUT, deadline)) {
        return ETIMEDOUT;
      }
      int result = 0;
      socklen_t length = sizeof result;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) != 0) {
        return errno;
      }
      return result;
    }
    // A full accept queue: Unix sockets answer EAGAIN at once rather than waiting.
    if (error != EAGAIN) {
      return error;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return ETIMEDOUT;
    }
    // Sleeps between 1 and 10 ms before the next try: with 4 ms left it sleeps 4, with 50 ms left
    // it sleeps 10.
    poll(nullptr, 0, std::min(10, std::max(1, milliseconds_until(deadline))));
  }
}

// What one read of a peer gave: more to come, the whole message, or a peer to drop.
enum class ReadState { More, Complete, Drop };

// Drains the nonblocking socket until one of three outcomes. EAGAIN gives More, so the peer waits
// for the next poll. End of stream gives Complete, because the client closed its side after
// sending. An error, or a message beyond kMaxHandoverBytes, gives Drop. The size check runs before
// append, so the message never grows past the limit.
ReadState read_available(int fd, std::string& message) {
  char buffer[4096];
  while (true) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) {
      return ReadState::Complete;
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno == EAGAIN || errno == EWOULDBLOCK ? ReadState::More : ReadState::Drop;
    }
    if (message.size() + static_cast<size_t>(got) > kMaxHandoverBytes) {
      return ReadState::Drop;
    }
    message.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

// Dots and dashes become underscores: "a.b-c" gives "a_b_c_si.sock".
std::string single_instance_socket_name(std::string_view identifier) {
  std::string name(identifier);
  for (char& c : name) {
    if (c == '.' || c == '-') {
      c = '_';
    }
  }
  return name + "_si.sock";
}

SocketLocation single_instance_socket_location(std::string_view identifier,
                                               const char* runtime_dir) {
  std::string name = single_instance_socket_name(identifier);
  // Every fallback uses the same file name under /tmp and keeps the reason as text.
  auto in_tmp = [&name](std::string reason) {
    return SocketLocation{std::filesystem::path("/tmp") / name, std::move(reason)};
  };
  if (runtime_dir == nullptr || *runtime_dir == '\0') {
    return in_tmp("XDG_RUNTIME_DIR is unset");
  }
  std::string named = std::string("XDG_RUNTIME_DIR ") + runtime_dir;
  if (*runtime_dir != '/') {
    return in_tmp(named + " is not an absolute path");
  }
  // lstat: a link could be pointed elsewhere after this check.
  struct stat status{};
  if (lstat(runtime_dir, &status) != 0) {
    return in_tmp(named + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(status.st_mode)) {
    return in_tmp(named + " is not a folder");
  }
  if (status.st_uid != getuid()) {
    return in_tmp(named + " belongs to uid " + std::to_string(status.st_uid));
  }
  // Stricter than plan_runtime_dir: only an exact mode of 0700 keeps the socket here. For example
  // 0755, or 02700 with setgid, falls back to /tmp with "has mode 0755, not 0700".
  if ((status.st_mode & 07777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    return in_tmp(named + " has mode " + mode + ", not 0700");
  }
  return SocketLocation{std::filesystem::path(runtime_dir) / name, {}};
}

// Strictly less than sun_path's size, which leaves a byte for the terminating zero.
bool fits_socket_address(const std::filesystem::path& path) {
  return path.native().size() < sizeof(sockaddr_un::sun_path);
}

// Layout: the cwd, two zero bytes, then the arguments separated by single zeros. For example cwd
// "/h" with args "a","b" gives "/h\0\0a\0b", and no args gives "/h\0\0".
std::string encode_handover(std::string_view cwd, const std::vector<std::string>& args) {
  std::string message(cwd);
  message.append(2, '\0');
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) {
      message.push_back('\0');
    }
    message.append(args[i]);
  }
  return message;
}

std::optional<Handover> decode_handover(std::string_view message) {
  // The first pair of zeros ends the cwd. Trace "/h\0\0\0b": the cwd is "/h" and the rest, "\0b",
  // splits into "" and "b".
  size_t separator = message.find(std::string_view("\0\0", 2));
  if (separator == std::string_view::npos) {
    return std::nullopt;
  }
  Handover handover;
  handover.cwd = std::string(message.substr(0, separator));
  std::string_view rest = message.substr(separator + 2);
  // Nothing after the separator means no arguments, not one empty argument.
  if (rest.empty()) {
    return handover;
  }
  while (true) {
    size_t zero = rest.find('\0');
    handover.args.emplace_back(rest.substr(0, zero));
    // The last piece has no zero after it, so npos makes substr take the rest and ends the loop.
    if (zero == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(zero + 1);
  }
  return handover;
}

ConnectOutcome hand_over_to_running_instance(const std::filesystem::path& socket_path,
                                             std::optional<std::string_view> message,
                                             Deadline deadline) {
  struct stat status{};
  // lstat does not follow a link at the path, so a link fails the socket check below.
  if (lstat(socket_path.c_str(), &status) != 0) {
    // Only a missing path means no instance; any other lstat error is Failed.
    return errno == ENOENT ? ConnectOutcome::NoInstance : ConnectOutcome::Failed;
  }
  // Another user could plant a socket here to receive our hand-overs; never talk to it.
  if (!S_ISSOCK(status.st_mode) || status.st_uid != getuid()) {
    return ConnectOutcome::NotOurs;
  }
  sockaddr_un address{};
  if (!fill_address(socket_path, address)) {
    return ConnectOutcome::Failed;
  }
  // Nonblocking, so the connect and the send below can both be bounded by the deadline.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    return ConnectOutcome::Failed;
  }
  int error = connect_before(fd, address, deadline);
  if (error != 0) {
    close(fd);
    // The path now holds no file, and NoInstance reports that nobody listens there.
    if (error == ECONNREFUSED) {
      // Left behind by a process that ended without removing it.
      unlink(socket_path.c_str());
      return ConnectOutcome::NoInstance;
    }
    if (error == ETIMEDOUT) {
      return ConnectOutcome::TimedOut;
    }
    // ENOENT means the file vanished between lstat and connect, which also means no instance.
    return error == ENOENT ? ConnectOutcome::NoInstance : ConnectOutcome::Failed;
  }
  // The file's owner says nothing about the process that accepted, so the credentials are checked
  // on the connection itself.
  if (!peer_is_our_user(fd)) {
    close(fd);
    return ConnectOutcome::Failed;
  }
  // With no message, a bare connect counts as HandedOver. Closing the socket ends the stream,
  // which the listener reads as a complete message.
  SendResult sent = message ? send_all(fd, *message, deadline) : SendResult::Sent;
  close(fd);
  switch (sent) {
    case SendResult::Sent:
      return ConnectOutcome::HandedOver;
    case SendResult::TimedOut:
      return ConnectOutcome::TimedOut;
    case SendResult::Failed:
      break;
  }
  return ConnectOutcome::Failed;
}

std::expected<std::unique_ptr<SingleInstanceListener>, std::string> SingleInstanceListener::start(
    std::filesystem::path socket_path, HandoverCallback callback) {
  // Reduces ListenError to its text, while bind_and_serve keeps the errno alongside it.
  auto listener = bind_and_serve(std::move(socket_path), std::move(callback));
  if (!listener) {
    return std::unexpected(listener.error().message);
  }
  return std::move(*listener);
}

std::expected<std::unique_ptr<SingleInstanceListener>, ListenError>
SingleInstanceListener::bind_and_serve(std::filesystem::path socket_path,
                                       HandoverCallback callback) {
  auto failure = [](int error, const char* step) {
    return std::unexpected(ListenError{error, std::string(step) + ": " + std::strerror(error)});
  };
  sockaddr_un address{};
  if (!fill_address(socket_path, address)) {
    return std::unexpected(
        ListenError{ENAMETOOLONG, "socket path too long: " + socket_path.native()});
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    return failure(errno, "socket");
  }
  // The socket file must not be connectable by other users.
  mode_t previous = umask(077);
  int rc = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // errno is saved right after bind, before umask is restored.
  int bind_errno = errno;
  umask(previous);
  // When bind fails, EADDRINUSE included, the file at the path is not one bound here, so it is
  // left alone. After a successful bind, later failures unlink it.
  if (rc != 0) {
    close(fd);
    return failure(bind_errno, "bind");
  }
  if (listen(fd, kListenBacklog) != 0) {
    int error = errno;
    close(fd);
    unlink(socket_path.c_str());
    return failure(error, "listen");
  }
  int wake[2];
  // The pipe is how close_and_remove wakes the serving thread out of poll.
  if (pipe2(wake, O_CLOEXEC) != 0) {
    int error = errno;
    close(fd);
    unlink(socket_path.c_str());
    return failure(error, "pipe");
  }
  // The thread gets the raw pointer. The destructor goes through close_and_remove, which joins the
  // thread before the object is gone.
  auto* listener = new SingleInstanceListener(std::move(socket_path), fd, wake[0], wake[1],
                                              std::move(callback));
  listener->thread_ = std::thread([listener] { listener->serve_loop(); });
  return std::unique_ptr<SingleInstanceListener>(listener);
}

SingleInstanceListener::SingleInstanceListener(std::filesystem::path path, int listen_fd,
                                               int wake_fd_read, int wake_fd_write,
                                               HandoverCallback callback)
    : path_(std::move(path)),
      listen_fd_(listen_fd),
      wake_read_(wake_fd_read),
      wake_write_(wake_fd_write),
      callback_(std::move(callback)) {
  // Records the inode of the bound file, so close_and_remove can tell it from a file a later
  // instance binds at the same path.
  struct stat status{};
  if (lstat(path_.c_str(), &status) == 0) {
    inode_ = status.st_ino;
  }
}

SingleInstanceListener::~SingleInstanceListener() {
  close_and_remove();
}

void SingleInstanceListener::close_and_remove() {
  // exchange lets only the first caller do the work, so the destructor after an explicit close
  // returns at once.
  if (closed_.exchange(true)) {
    return;
  }
  // The byte makes wake_read_ readable, so serve_loop's poll returns and the loop ends.
  char byte = 1;
  ssize_t ignored = write(wake_write_, &byte, 1);
  (void)ignored;
  if (thread_.joinable()) {
    // A thread cannot join itself, so when close runs on the serving thread the thread is detached
    // instead.
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
  close(listen_fd_);
  close(wake_read_);
  close(wake_write_);
  // Remove only the file we bound: a newer instance may already own the path. Under the lock, so
  // a launch that is just binding its own file cannot lose it to us; past a short wait, go on.
  auto lock = InstanceLock::acquire(instance_lock_path(path_),
                                    std::chrono::steady_clock::now() + kCloseLockWait);
  struct stat status{};
  if (lstat(path_.c_str(), &status) == 0 && status.st_ino == inode_) {
    unlink(path_.c_str());
  }
}

void SingleInstanceListener::serve_loop() {
  // The name is 15 characters, within the 16 bytes Linux allows including the terminating zero.
  pthread_setname_np(pthread_self(), "single-instance");
  struct Peer {
    int fd;
    Deadline deadline;
    std::string message;
  };
  // In order of acceptance, which is also the order of their deadlines.
  std::deque<Peer> peers;
  auto drop_front = [&peers] {
    close(peers.front().fd);
    peers.pop_front();
  };
  std::vector<pollfd> fds;
  while (!closed_.load()) {
    Deadline now = std::chrono::steady_clock::now();
    // Peers past their deadline are closed unread. Since deadlines grow along the deque, stopping
    // at the first one not due is enough.
    while (!peers.empty() && peers.front().deadline <= now) {
      drop_front();
    }
    // Slots 0 and 1 are the listener and the wake pipe, and peer i sits at slot i + 2, which the
    // read loop below relies on.
    fds.assign({{listen_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}});
    for (const Peer& peer : peers) {
      fds.push_back({peer.fd, POLLIN, 0});
    }
    // With no peers, poll waits without limit for a connection or the wake byte. Otherwise it
    // waits until the oldest deadline, at least 1 ms.
    int timeout = peers.empty() ? -1 : std::max(1, milliseconds_until(peers.front().deadline));
    int ready = poll(fds.data(), fds.size(), timeout);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    // A wake byte, or any event on the pipe, ends the loop before peers are read or accepted.
    if (fds[1].revents != 0 || closed_.load()) {
      break;
    }
    std::vector<Handover> complete;
    for (size_t i = 0; i < peers.size(); ++i) {
      if (fds[i + 2].revents == 0) {
        continue;
      }
      // Any revents, POLLHUP and POLLERR included, leads to a read, which tells end of stream from
      // error.
      ReadState state = read_available(peers[i].fd, peers[i].message);
      if (state == ReadState::More) {
        continue;
      }
      if (state == ReadState::Complete) {
        // A message without the double-zero separator yields nothing and its peer is simply
        // closed.
        if (std::optional<Handover> handover = decode_handover(peers[i].message)) {
          complete.push_back(std::move(*handover));
        }
      }
      close(peers[i].fd);
      // Marked -1 and erased after the loop, so indices stay aligned with fds during the loop.
      peers[i].fd = -1;
    }
    std::erase_if(peers, [](const Peer& peer) { return peer.fd < 0; });
    if ((fds[0].revents & POLLIN) != 0) {
      while (true) {
        // The listener is nonblocking, so accepting repeats until EAGAIN or another error, taking
        // a burst of connections in one pass.
        int peer = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0) {
          if (errno == EINTR) {
            continue;
          }
          break;
        }
        // A connection from another uid is closed at once and never joins the peers.
        if (!peer_is_our_user(peer)) {
          close(peer);
          continue;
        }
        // At kMaxPeers the oldest peer makes room: with 64 open, the 65th connection closes the
        // first one accepted.
        if (peers.size() >= kMaxPeers) {
          drop_front();
        }
        // Each peer gets kHandoverDeadline from its acceptance. Acceptance is in order, so the
        // deque stays sorted by deadline.
        peers.push_back({peer, std::chrono::steady_clock::now() + kHandoverDeadline, {}});
      }
    }
    // Callbacks run on this serving thread, after the round's reads and accepts are done.
    for (Handover& handover : complete) {
      if (callback_) {
        callback_(std::move(handover));
      }
    }
  }
  // When the loop ends, each peer still open is closed and its partial message is discarded.
  for (const Peer& peer : peers) {
    close(peer.fd);
  }
}

}  // namespace pavix::shell
