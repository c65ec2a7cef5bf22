// The process entry: make the process safe to run, then hand over to run().
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>

#include "lib/run.h"

namespace {

// Writes to standard error must always have somewhere to go.
void open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int opened = open("/dev/null", O_RDWR);
      if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
      }
    }
  }
}

int app_main() {
  pavix::run();
}

}  // namespace

int main() {
  // Passwords pass through this process: no core file, and no other process of the same user
  // may read its memory (ptrace, /proc/PID/mem).
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  open_closed_standard_descriptors();
  signal(SIGPIPE, SIG_IGN);
  pthread_setname_np(pthread_self(), "main");
  app_main();
  return 0;
}
