// A flock that answers EINTR: each interrupted try waits as a busy lock does, and all of them
// together end at the deadline. flock is interposed in this executable, so lock_folder runs as
// it does in the program.
#include "vault/folder_lock.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>

#include "vault_test_support.h"

namespace {

int interrupted_tries_left = 0;
int tries = 0;

}  // namespace

extern "C" int flock(int fd, int operation) {
  using Flock = int (*)(int, int);
  static const auto real = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
  ++tries;
  if (interrupted_tries_left != 0) {
    if (interrupted_tries_left > 0) {
      --interrupted_tries_left;
    }
    errno = EINTR;
    return -1;
  }
  return real(fd, operation);
}

namespace pavix {
namespace {

TEST(FolderLockInterrupted, EveryTryCountsAgainstTheDeadline) {
  struct Case {
    const char* name;
    int interrupted;  // -1: every try
    bool locked;
  };
  for (const Case& c : {Case{"a few tries", 3, true}, Case{"every try", -1, false}}) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    interrupted_tries_left = c.interrupted;
    tries = 0;
    const auto start = std::chrono::steady_clock::now();
    auto lock = lock_folder(dir.path());
    const auto took = std::chrono::steady_clock::now() - start;
    interrupted_tries_left = 0;
    if (c.locked) {
      EXPECT_TRUE(lock.has_value());
      EXPECT_EQ(tries, c.interrupted + 1);
      EXPECT_LT(took, std::chrono::seconds(1));
      continue;
    }
    ASSERT_FALSE(lock.has_value());
    EXPECT_EQ(lock.error().display_text(), "I/Oエラー: Interrupted system call (os error 4)");
    EXPECT_GE(took, kFolderLockDeadline);
    EXPECT_LT(took, kFolderLockDeadline + std::chrono::seconds(2));
    // Paused between tries, not spun: at most 2 ms apart after the first few.
    EXPECT_LT(tries, 10'000);
  }
}

}  // namespace
}  // namespace pavix
