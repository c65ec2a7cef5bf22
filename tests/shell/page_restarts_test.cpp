// A lost page comes back a few times in a row, then no more for the run.
#include "shell/page_restarts.h"

#include <gtest/gtest.h>

namespace pavix::shell {
namespace {

using std::chrono::seconds;

TEST(PageRestarts, ReloadsAFewTimesInARowThenStopsForGood) {
  PageRestarts restarts;
  PageRestarts::Clock::time_point now{};
  for (uint32_t i = 0; i < PageRestarts::kMaxInRow; ++i) {
    EXPECT_EQ(restarts.page_lost(now), RestartVerdict::Reload) << i;
    now += seconds(1);
  }
  EXPECT_EQ(restarts.page_lost(now), RestartVerdict::Stop);
  now += seconds(3600);
  EXPECT_EQ(restarts.page_lost(now), RestartVerdict::Stopped);
  EXPECT_EQ(restarts.page_lost(now), RestartVerdict::Stopped);
}

TEST(PageRestarts, APageThatLivedAWhileBeginsTheRowAgain) {
  PageRestarts restarts;
  PageRestarts::Clock::time_point now{};
  for (int round = 0; round < 4; ++round) {
    for (uint32_t i = 0; i < PageRestarts::kMaxInRow; ++i) {
      EXPECT_EQ(restarts.page_lost(now), RestartVerdict::Reload) << round << "/" << i;
      now += seconds(1);
    }
    now += PageRestarts::kSettled;
  }
}

}  // namespace
}  // namespace pavix::shell
