// The single-instance socket: path, hand-over message, client and listener.
#include "shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pavix::shell {
namespace {

// A hand-over is a path and a few arguments; anything larger is not one of ours.
constexpr size_t kMaxHandoverBytes = 1 << 20;
constexpr int kPeerReadTimeoutSeconds = 2;

bool fill_address(const std::filesystem::path& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) {
    return false;
  }
  std::memcpy(address.sun_path, text.data(), text.size());
  return true;
}

bool peer_is_our_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
    return false;
  }
  return credentials.uid == getuid();
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

std::optional<std::string> read_to_end(int fd) {
  std::string message;
  char buffer[4096];
  while (true) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    if (got == 0) {
      return message;
    }
    if (message.size() + static_cast<size_t>(got) > kMaxHandoverBytes) {
      return std::nullopt;
    }
    message.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

std::filesystem::path single_instance_socket_path(std::string_view identifier) {
  std::string name(identifier);
  for (char& c : name) {
    if (c == '.' || c == '-') {
      c = '_';
    }
  }
  return std::filesystem::path("/tmp") / (name + "_si.sock");
}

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
  size_t separator = message.find(std::string_view("\0\0", 2));
  if (separator == std::string_view::npos) {
    return std::nullopt;
  }
  Handover handover;
  handover.cwd = std::string(message.substr(0, separator));
  std::string_view rest = message.substr(separator + 2);
  if (rest.empty()) {
    return handover;
  }
  while (true) {
    size_t zero = rest.find('\0');
    handover.args.emplace_back(rest.substr(0, zero));
    if (zero == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(zero + 1);
  }
  return handover;
}

ConnectOutcome hand_over_to_running_instance(const std::filesystem::path& socket_path,
                                             std::optional<std::string_view> message) {
  struct stat status{};
  if (lstat(socket_path.c_str(), &status) != 0) {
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
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return ConnectOutcome::Failed;
  }
  int rc;
  do {
    rc = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int error = errno;
    close(fd);
    if (error == ECONNREFUSED) {
      // Left behind by a process that ended without removing it.
      unlink(socket_path.c_str());
      return ConnectOutcome::NoInstance;
    }
    return error == ENOENT ? ConnectOutcome::NoInstance : ConnectOutcome::Failed;
  }
  if (!peer_is_our_user(fd) || (message && !write_all(fd, *message))) {
    close(fd);
    return ConnectOutcome::Failed;
  }
  close(fd);
  return ConnectOutcome::HandedOver;
}

std::expected<std::unique_ptr<SingleInstanceListener>, std::string> SingleInstanceListener::start(
    std::filesystem::path socket_path, HandoverCallback callback) {
  sockaddr_un address{};
  if (!fill_address(socket_path, address)) {
    return std::unexpected("socket path too long: " + socket_path.native());
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return std::unexpected(std::string("socket: ") + std::strerror(errno));
  }
  // The socket file must not be connectable by other users.
  mode_t previous = umask(077);
  int rc = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int bind_errno = errno;
  umask(previous);
  if (rc != 0) {
    close(fd);
    return std::unexpected(std::string("bind: ") + std::strerror(bind_errno));
  }
  if (listen(fd, 8) != 0) {
    int error = errno;
    close(fd);
    unlink(socket_path.c_str());
    return std::unexpected(std::string("listen: ") + std::strerror(error));
  }
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) != 0) {
    int error = errno;
    close(fd);
    unlink(socket_path.c_str());
    return std::unexpected(std::string("pipe: ") + std::strerror(error));
  }
  auto* listener = new SingleInstanceListener(std::move(socket_path), fd, wake[0], wake[1],
                                              std::move(callback));
  listener->thread_ = std::thread([listener] { listener->accept_loop(); });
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
  struct stat status{};
  if (lstat(path_.c_str(), &status) == 0) {
    inode_ = status.st_ino;
  }
}

SingleInstanceListener::~SingleInstanceListener() {
  close_and_remove();
}

void SingleInstanceListener::close_and_remove() {
  if (closed_.exchange(true)) {
    return;
  }
  char byte = 1;
  ssize_t ignored = write(wake_write_, &byte, 1);
  (void)ignored;
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
  close(listen_fd_);
  close(wake_read_);
  close(wake_write_);
  // Remove only the file we bound: a newer instance may already own the path.
  struct stat status{};
  if (lstat(path_.c_str(), &status) == 0 && status.st_ino == inode_) {
    unlink(path_.c_str());
  }
}

void SingleInstanceListener::accept_loop() {
  pthread_setname_np(pthread_self(), "single-instance");
  while (!closed_.load()) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    int ready = poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    if (fds[1].revents != 0 || closed_.load()) {
      return;
    }
    if ((fds[0].revents & POLLIN) == 0) {
      continue;
    }
    int peer = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) {
      continue;
    }
    if (!peer_is_our_user(peer)) {
      close(peer);
      continue;
    }
    timeval timeout{kPeerReadTimeoutSeconds, 0};
    setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::optional<std::string> message = read_to_end(peer);
    close(peer);
    if (!message) {
      continue;
    }
    std::optional<Handover> handover = decode_handover(*message);
    if (handover && callback_) {
      callback_(std::move(*handover));
    }
  }
}

}  // namespace pavix::shell
