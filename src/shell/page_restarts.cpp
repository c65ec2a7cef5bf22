// Counting lost pages.
#include "shell/page_restarts.h"

namespace pavix::shell {

// Trace: five losses in quick succession reload, with in_row_ at 1 through 5. A sixth loss within
// kSettled of the fifth finds 5 and stops.
RestartVerdict PageRestarts::page_lost(Clock::time_point now) {
  if (stopped_) {
    return RestartVerdict::Stopped;
  }
  if (in_row_ > 0 && now - last_ >= kSettled) {
    in_row_ = 0;
  }
  last_ = now;
  if (in_row_ >= kMaxInRow) {
    stopped_ = true;
    return RestartVerdict::Stop;
  }
  ++in_row_;
  return RestartVerdict::Reload;
}

}  // namespace pavix::shell
