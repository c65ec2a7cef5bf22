// How often a lost page is loaded again: a few times in a row, then no more, so an engine that
// keeps ending does not spin.
#pragma once

#include <chrono>
#include <cstdint>

namespace pavix::shell {

enum class RestartVerdict {
  Reload,
  Stop,     // the first time the row is too long: say so once
  Stopped,  // already stopped: stays so for the run
};

class PageRestarts {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr uint32_t kMaxInRow = 5;
  // A page that lived this long since its last restart was a good start: the row begins again.
  static constexpr Clock::duration kSettled = std::chrono::seconds(10);

  // The page was lost at now.
  RestartVerdict page_lost(Clock::time_point now);

 private:
  uint32_t in_row_ = 0;
  bool stopped_ = false;
  Clock::time_point last_{};
};

}  // namespace pavix::shell
