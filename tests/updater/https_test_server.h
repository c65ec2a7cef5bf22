// A small HTTP(S) server on loopback for the updater tests: fixed routes, one connection at a
// time, answers with a Content-Length, chunked (no length) or as a redirect.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pavix::updater::testing {

struct Route {
  int status = 200;
  std::string body;
  // false: "Transfer-Encoding: chunked" and no length.
  bool content_length = true;
  // Set for a redirect (status 302 unless given).
  std::string location;
  // A length header that overstates the body, for a server that claims one size and sends less.
  long long announced_length = -1;
  // Set: the body goes one byte at a time with this pause between bytes (a trickling server).
  std::chrono::milliseconds trickle{0};
};

class TestServer {
 public:
  // cert and key empty: plain HTTP.
  TestServer(const std::string& cert_file, const std::string& key_file);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  void set(const std::string& path, Route route);
  std::string url(const std::string& path) const;
  int port() const {
    return port_;
  }
  // The paths requested so far, in order.
  std::vector<std::string> requests() const;

 private:
  void serve();
  void handle(int fd);

  bool tls_ = false;
  void* ssl_ctx_ = nullptr;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace pavix::updater::testing
