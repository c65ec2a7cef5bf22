// Linked into a command driver in place of the C library's flock: every lock is granted at
// once, as where two mounts of one folder do not see each other's locks.
#include <sys/file.h>

extern "C" int flock(int /*fd*/, int /*operation*/) {
  return 0;
}
