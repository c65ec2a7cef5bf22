// One bounded HTTPS GET with libcurl: HTTPS only, redirects included, progress reported as it
// arrives. Runs on the calling thread; callers keep it off the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/updater/update_error.h"

namespace pavix::updater {

// When a transfer is given up: a whole-transfer deadline, and a floor on the speed.
struct TransferLimits {
  std::chrono::milliseconds total{0};  // 0: no deadline on the whole transfer
  long floor_bytes_per_second = 1;
  std::chrono::seconds floor_window{60};  // below the floor for this long ends the transfer
};

struct FetchOptions {
  // Certificate authorities to trust, as a PEM file; empty: the system's trust store.
  std::string ca_file;
  uint64_t max_bytes = 0;
  std::string user_agent;
  TransferLimits limits;
};

class FetchObserver {
 public:
  virtual ~FetchObserver() = default;
  // Once, before the first chunk, with the announced size when the server sent one.
  virtual void started(std::optional<uint64_t> content_length) = 0;
  virtual void chunk(uint64_t length) = 0;
};

// true when the address uses the https scheme (any letter case).
bool is_https_url(std::string_view url);

// The body of a 200 answer. observer may be null.
UpdateResult<std::string> https_get(const std::string& url, const FetchOptions& options,
                                    FetchObserver* observer);

}  // namespace pavix::updater
