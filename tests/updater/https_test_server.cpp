// The loopback test server: OpenSSL for TLS, blocking sockets, a poll loop so it can stop.
#include "https_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace pavix::updater::testing {
namespace {

// Wraps an accepted socket with an optional TLS session, owning neither. handle() frees the
// session, and serve() closes the socket.
class Connection {
 public:
  Connection(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  // Loops over partial writes. For example, 10000 bytes with 4096 accepted per call take three
  // rounds. A zero or negative result returns false, as after the client has closed.
  bool write(const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
      int n =
          ssl_ != nullptr
              ? SSL_write(ssl_, data.data() + off, static_cast<int>(data.size() - off))
              : static_cast<int>(::send(fd_, data.data() + off, data.size() - off, MSG_NOSIGNAL));
      if (n <= 0) {
        return false;
      }
      off += static_cast<size_t>(n);
    }
    return true;
  }
  // Returns the raw SSL_read or recv result: positive is bytes read, while zero or negative means
  // end or error.
  int read(char* buf, int len) {
    if (ssl_ != nullptr) {
      return SSL_read(ssl_, buf, len);
    }
    return static_cast<int>(::recv(fd_, buf, static_cast<size_t>(len), 0));
  }

 private:
  int fd_;
  SSL* ssl_;
};

// Any status not listed gets "Status", so 500 gives the line "HTTP/1.1 500 Status".
const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

}  // namespace

TestServer::TestServer(const std::string& cert_file, const std::string& key_file) {
  // A client that gives up mid-body closes the connection under the server's next write.
  std::signal(SIGPIPE, SIG_IGN);
  // An empty cert_file serves plain HTTP with no TLS context.
  tls_ = !cert_file.empty();
  if (tls_) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (ctx == nullptr || SSL_CTX_use_certificate_chain_file(ctx, cert_file.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
      std::fprintf(stderr, "test server: cannot load %s\n", cert_file.c_str());
      std::abort();
    }
    ssl_ctx_ = ctx;
  }
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 8) != 0) {
    std::perror("test server: bind");
    std::abort();
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // The thread starts last, after the socket listens and port_ is known.
  thread_ = std::thread([this] { serve(); });
}

TestServer::~TestServer() {
  // serve() notices stop_ within one 50 ms poll. The join comes before close, so the thread never
  // polls a closed descriptor.
  stop_ = true;
  thread_.join();
  ::close(listen_fd_);
  if (ssl_ctx_ != nullptr) {
    SSL_CTX_free(static_cast<SSL_CTX*>(ssl_ctx_));
  }
}

// Locked because the serving thread reads routes_. A second set() for a path replaces its route.
void TestServer::set(const std::string& path, Route route) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(route);
}

std::string TestServer::url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> TestServer::requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller reads it without holding the lock.
  return requests_;
}

// Connections are served one at a time on this thread, so a trickling route delays the next client
// until it ends.
void TestServer::serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) {
      continue;
    }
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    handle(fd);
    ::close(fd);
  }
}

void TestServer::handle(int fd) {
  SSL* ssl = nullptr;
  if (tls_) {
    ssl = SSL_new(static_cast<SSL_CTX*>(ssl_ctx_));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
      // A client that refuses our certificate ends here.
      SSL_free(ssl);
      ERR_clear_error();
      return;
    }
  }
  Connection conn(fd, ssl);
  std::string request;
  char buf[4096];
  // Reads until the blank line that ends the headers; any request body is left unread.
  while (request.find("\r\n\r\n") == std::string::npos) {
    int n = conn.read(buf, sizeof buf);
    if (n <= 0) {
      break;
    }
    request.append(buf, static_cast<size_t>(n));
  }
  // "GET /a HTTP/1.1" gives the path "/a". A request line without two spaces gives an empty path.
  size_t sp1 = request.find(' ');
  size_t sp2 = request.find(' ', sp1 + 1);
  std::string path = sp1 == std::string::npos || sp2 == std::string::npos
                         ? std::string()
                         : request.substr(sp1 + 1, sp2 - sp1 - 1);
  Route route;
  {
    std::lock_guard lock(mutex_);
    // Every request is recorded, including ones that get a 404.
    requests_.push_back(path);
    auto it = routes_.find(path);
    if (it == routes_.end()) {
      route.status = 404;
      route.body = "not found";
    } else {
      route = it->second;
    }
  }
  // A Location with the default status 200 becomes a 302; any other status set on the route is
  // kept.
  if (!route.location.empty() && route.status == 200) {
    route.status = 302;
  }
  std::string head = "HTTP/1.1 " + std::to_string(route.status) + " " + reason(route.status) +
                     "\r\nConnection: close\r\nContent-Type: application/octet-stream\r\n";
  if (!route.location.empty()) {
    head += "Location: " + route.location + "\r\n";
  }
  if (route.content_length) {
    // A non-negative announced_length replaces the real size in the header. For example, 100
    // announced with a 10-byte body leaves the client waiting for bytes that never come.
    long long length = route.announced_length >= 0 ? route.announced_length
                                                   : static_cast<long long>(route.body.size());
    head += "Content-Length: " + std::to_string(length) + "\r\n\r\n";
    bool ok = conn.write(head);
    if (ok && route.trickle.count() > 0) {
      // Until the client gives up (or the server stops); then the write fails and this ends.
      for (size_t off = 0; ok && off < route.body.size() && !stop_; ++off) {
        std::this_thread::sleep_for(route.trickle);
        ok = conn.write(route.body.substr(off, 1));
      }
    } else if (ok) {
      conn.write(route.body);
    }
  } else {
    // Sends the body in 1000-byte chunks with hex sizes. For example, 2500 bytes go out as 3e8,
    // 3e8 and 1f4, then the zero terminator; an empty body sends only the terminator.
    head += "Transfer-Encoding: chunked\r\n\r\n";
    bool ok = conn.write(head);
    constexpr size_t kChunk = 1000;
    for (size_t off = 0; ok && off < route.body.size(); off += kChunk) {
      std::string piece = route.body.substr(off, kChunk);
      char size_line[32];
      std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
      ok = conn.write(size_line + piece + "\r\n");
    }
    if (ok) {
      conn.write("0\r\n\r\n");
    }
  }
  if (ssl != nullptr) {
    // The TLS session ends here, and serve() closes the socket after handle() returns.
    SSL_shutdown(ssl);
    SSL_free(ssl);
  }
}

}  // namespace pavix::updater::testing
