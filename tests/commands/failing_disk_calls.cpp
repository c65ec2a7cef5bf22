// The interposed calls: each forwards to the next definition (the C library's) unless it is the
// one that the armed fault picks.
#include "failing_disk_calls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>

namespace pavix::testing_support {

namespace {

// State of the armed fault, shared by every interposed call below; arm_disk_fault fills it and
// disarm_disk_fault resets it.
struct Fault {
  bool armed = false;
  // Only calls of this kind are counted and can fail; calls of the other kind pass through
  // uncounted.
  FaultedCalls kind = FaultedCalls::Data;
  std::string folder;
  // One-based position among the counted calls. With fail_at 0 and no `every`, no call fails,
  // because the count is raised before it is compared.
  int fail_at = 0;
  int error = 0;
  // When set, positional counting is off: each call with exactly this name fails, and calls with
  // other names are not counted.
  std::string every;  // a call name: each such call fails
  int calls = 0;
  // "name detail" of the failed call. An empty value in the report tells the caller that no call
  // failed.
  std::string failed;
  // write, fsync, close and fstat receive only a descriptor, so this set is how they are tied to
  // the folder.
  std::set<int> fds;  // opened under the folder while armed
};

// A function-local static is built on first use, so it is ready even if an interposed call runs
// before the rest of this file's statics.
Fault& fault() {
  static Fault instance;
  return instance;
}

// While set, renameat2 with flags fails with EINVAL and link fails with EPERM under this folder.
// An empty value turns that off, and disarming does not reset it.
std::string& fat_folder() {
  static std::string folder;
  return folder;
}

// The character after the prefix must be '/' or the end, so the folder "/tmp/a" matches "/tmp/a/x"
// but not "/tmp/ab".
bool under_fat_folder(const char* path) {
  const std::string& folder = fat_folder();
  if (folder.empty() || path == nullptr) {
    return false;
  }
  std::string_view p(path);
  return p.starts_with(folder) && (p.size() == folder.size() || p[folder.size()] == '/');
}

// Matching is done on the text of the path, so a path given relative to a dirfd is compared as
// written. Nothing matches while the fault is disarmed.
bool under_folder(const char* path) {
  const Fault& f = fault();
  if (!f.armed || path == nullptr) {
    return false;
  }
  std::string_view p(path);
  return p.starts_with(f.folder) &&
         (p.size() == f.folder.size() || p[f.folder.size()] == '/');
}

// Records the calls that succeeded under the traced folder. paths maps open descriptors to their
// paths, so writes and syncs can be attributed.
struct Trace {
  bool on = false;
  std::string folder;
  std::vector<TracedCall> calls;
  std::map<int, std::string> paths;  // of the descriptors opened under the folder
};

Trace& trace() {
  static Trace instance;
  return instance;
}

bool traced(const char* path) {
  const Trace& t = trace();
  if (!t.on || path == nullptr) {
    return false;
  }
  std::string_view p(path);
  return p.starts_with(t.folder) && (p.size() == t.folder.size() || p[t.folder.size()] == '/');
}

void note(TracedCall::Kind kind, const char* path, const char* to = "") {
  trace().calls.push_back(TracedCall{kind, path, to});
}

// The path a traced descriptor was opened at, or nullptr.
const char* traced_path(int fd) {
  // Returns nullptr while tracing is off, even if stale entries remain. The returned pointer stays
  // valid until close erases that descriptor's entry or the trace is reset.
  const Trace& t = trace();
  auto found = t.on ? t.paths.find(fd) : t.paths.end();
  return found == t.paths.end() ? nullptr : found->second.c_str();
}

bool tracked(int fd) {
  return fault().armed && fault().fds.contains(fd);
}

// Counts a call on the folder of the armed kind; true when this is the one to fail.
bool fails_now(const char* name, std::string_view what, FaultedCalls kind = FaultedCalls::Data) {
  // For example, with fail_at 3 and the Data kind, an open counts as 1 and a write as 2, and the
  // fsync that counts as 3 fails. Status reads in between are not counted.
  Fault& f = fault();
  if (kind != f.kind) {
    return false;
  }
  if (!f.every.empty()) {
    if (f.every != name) {
      return false;
    }
    ++f.calls;
    f.failed = std::string(name) + " " + std::string(what);
    return true;
  }
  ++f.calls;
  if (f.calls != f.fail_at) {
    return false;
  }
  f.failed = std::string(name) + " " + std::string(what);
  return true;
}

// RTLD_NEXT finds the next definition of the name after this object in lookup order, which is the
// one these wrappers forward to.
template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// A mode argument is passed only with O_CREAT or O_TMPFILE, and reading it otherwise would be
// undefined. O_TMPFILE is tested with == because its value shares bits with O_DIRECTORY.
mode_t mode_argument(int flags, va_list args) {
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    return static_cast<mode_t>(va_arg(args, unsigned int));
  }
  return 0;
}

// Tracks the new descriptor for faults and for the trace. It records whether the open created or
// truncated the file.
int opened(int fd, const char* path, int flags) {
  if (fd >= 0 && under_folder(path)) {
    fault().fds.insert(fd);
  }
  if (fd >= 0 && traced(path)) {
    trace().paths[fd] = path;
    TracedCall call{TracedCall::Kind::Open, path};
    call.creates = (flags & O_CREAT) != 0;
    call.truncates = (flags & O_TRUNC) != 0;
    trace().calls.push_back(std::move(call));
  }
  return fd;
}

// open and openat both come here, with AT_FDCWD for open. The fault is decided before the real
// call, so a failed open creates no descriptor and no file.
int open_at(const char* name, int dirfd, const char* path, int flags, mode_t mode) {
  using Open = int (*)(int, const char*, int, ...);
  static const Open real = next<Open>("openat");
  if (under_folder(path) && fails_now(name, path)) {
    errno = fault().error;
    return -1;
  }
  return opened(real(dirfd, path, flags, mode), path, flags);
}

// A status read by path (dirfd AT_FDCWD or an absolute path) or of a descriptor opened under
// the folder (fd with an empty path).
bool status_fails(const char* name, int fd, const char* path) {
  // A non-empty path is judged by its text. An empty or null path means a read through a
  // descriptor, and fstatat with an empty path checks its dirfd.
  const bool ours = (path != nullptr && path[0] != '\0') ? under_folder(path) : tracked(fd);
  if (!ours || !fails_now(name, path != nullptr && path[0] != '\0' ? path : "(descriptor)",
                          FaultedCalls::Status)) {
    return false;
  }
  errno = fault().error;
  return true;
}

}  // namespace

// Replacing the whole struct also clears fds, so descriptors opened under an earlier arming are no
// longer tracked.
void arm_disk_fault(const std::filesystem::path& folder, int fail_at, int error,
                    FaultedCalls calls) {
  Fault& f = fault();
  f = Fault{};
  f.kind = calls;
  f.folder = folder.string();
  f.fail_at = fail_at;
  f.error = error;
  f.armed = true;
}

void start_disk_trace(const std::filesystem::path& folder) {
  trace() = Trace{};
  trace().folder = folder.string();
  trace().on = true;
}

// The reset turns tracing off and drops the descriptor map, so later calls are neither recorded
// nor attributed.
std::vector<TracedCall> stop_disk_trace() {
  std::vector<TracedCall> calls = std::move(trace().calls);
  trace() = Trace{};
  return calls;
}

// fail_at 0 keeps positional counting from ever firing; only calls named `name` fail.
void fail_every_call_named(const std::filesystem::path& folder, const std::string& name,
                           int error) {
  arm_disk_fault(folder, 0, error);
  fault().every = name;
}

// The report is taken before the reset: the number of calls counted and the description of the
// failed one.
DiskFaultReport disarm_disk_fault() {
  Fault& f = fault();
  DiskFaultReport report{f.calls, f.failed};
  f = Fault{};
  return report;
}

void act_as_fat_folder(const std::filesystem::path& folder) {
  fat_folder() = folder.string();
}

}  // namespace pavix::testing_support

using pavix::testing_support::fails_now;
using pavix::testing_support::fault;
using pavix::testing_support::FaultedCalls;
using pavix::testing_support::mode_argument;
using pavix::testing_support::note;
using pavix::testing_support::open_at;
using pavix::testing_support::status_fails;
using pavix::testing_support::trace;
using pavix::testing_support::traced;
using pavix::testing_support::traced_path;
using pavix::testing_support::TracedCall;
using pavix::testing_support::tracked;
using pavix::testing_support::under_fat_folder;
using pavix::testing_support::under_folder;

extern "C" {

// The mode has to be read here, while the variadic arguments are still available. The name "open"
// goes into the failure description.
int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return open_at("open", AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return open_at("openat", dirfd, path, flags, mode);
}

// The large-file names are the same calls on 64-bit systems.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
// These aliases send the large-file entry points through the same code as open and openat.
int openat64(int dirfd, const char* path, int flags, ...) __attribute__((alias("openat")));

// The fault is checked before the real write, so a failed write writes nothing. The trace records
// only the bytes actually written.
ssize_t write(int fd, const void* data, size_t size) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static const Write real = pavix::testing_support::next<Write>("write");
  if (tracked(fd) && fails_now("write", std::to_string(size) + " bytes")) {
    errno = fault().error;
    return -1;
  }
  const ssize_t written = real(fd, data, size);
  if (const char* path = traced_path(fd); path != nullptr && written > 0) {
    TracedCall call{TracedCall::Kind::Write, path};
    call.bytes.assign(static_cast<const char*>(data), static_cast<size_t>(written));
    trace().calls.push_back(std::move(call));
  }
  return written;
}

int fsync(int fd) {
  using Sync = int (*)(int);
  static const Sync real = pavix::testing_support::next<Sync>("fsync");
  if (tracked(fd) && fails_now("fsync", "")) {
    errno = fault().error;
    return -1;
  }
  const int rc = real(fd);
  if (const char* path = traced_path(fd); path != nullptr && rc == 0) {
    note(TracedCall::Kind::Sync, path);
  }
  return rc;
}

// The trace entry is dropped first because the kernel may hand the same descriptor number to the
// next open.
int close(int fd) {
  using Close = int (*)(int);
  static const Close real = pavix::testing_support::next<Close>("close");
  trace().paths.erase(fd);
  if (!tracked(fd)) {
    return real(fd);
  }
  // Untracking before the real close keeps a reused number from being taken for a descriptor under
  // the folder.
  fault().fds.erase(fd);
  const bool fail = fails_now("close", "");  // not counted while status reads are armed
  // As on Linux, a close that reports an error has still released the descriptor.
  const int rc = real(fd);
  // errno is set after the real close so that close cannot overwrite the injected error.
  if (fail) {
    errno = fault().error;
    return -1;
  }
  return rc;
}

// The call counts when either side is under the folder, and only a successful rename is traced.
int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const Rename real = pavix::testing_support::next<Rename>("rename");
  if ((under_folder(from) || under_folder(to)) &&
      fails_now("rename", std::string(from) + " -> " + to)) {
    errno = fault().error;
    return -1;
  }
  const int rc = real(from, to);
  if (rc == 0 && (traced(from) || traced(to))) {
    note(TracedCall::Kind::Rename, from, to);
  }
  return rc;
}

// The injected fault is checked first. Only a call with flags is refused under the fat folder;
// with zero flags it behaves like rename.
int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  using Rename = int (*)(int, const char*, int, const char*, unsigned);
  static const Rename real = pavix::testing_support::next<Rename>("renameat2");
  if ((under_folder(from) || under_folder(to)) &&
      fails_now("renameat2", std::string(from) + " -> " + to)) {
    errno = fault().error;
    return -1;
  }
  if (flags != 0 && (under_fat_folder(from) || under_fat_folder(to))) {
    errno = EINVAL;
    return -1;
  }
  const int rc = real(from_dir, from, to_dir, to, flags);
  if (rc == 0 && (traced(from) || traced(to))) {
    note(TracedCall::Kind::Rename, from, to);
  }
  return rc;
}

// After the fault check, every hard link touching the fat folder is refused with EPERM.
int link(const char* from, const char* to) {
  using Link = int (*)(const char*, const char*);
  static const Link real = pavix::testing_support::next<Link>("link");
  if ((under_folder(from) || under_folder(to)) &&
      fails_now("link", std::string(from) + " -> " + to)) {
    errno = fault().error;
    return -1;
  }
  if (under_fat_folder(from) || under_fat_folder(to)) {
    errno = EPERM;
    return -1;
  }
  const int rc = real(from, to);
  if (rc == 0 && (traced(from) || traced(to))) {
    note(TracedCall::Kind::Link, from, to);
  }
  return rc;
}

// Counted and failed only while the armed kind is Status; otherwise it goes straight to the real
// call.
int stat(const char* path, struct stat* status) {
  using Stat = int (*)(const char*, struct stat*);
  static const Stat real = pavix::testing_support::next<Stat>("stat");
  return status_fails("stat", -1, path) ? -1 : real(path, status);
}

int lstat(const char* path, struct stat* status) {
  using Stat = int (*)(const char*, struct stat*);
  static const Stat real = pavix::testing_support::next<Stat>("lstat");
  return status_fails("lstat", -1, path) ? -1 : real(path, status);
}

int fstat(int fd, struct stat* status) {
  using Stat = int (*)(int, struct stat*);
  static const Stat real = pavix::testing_support::next<Stat>("fstat");
  // A null path sends status_fails down the descriptor route, so only descriptors opened under the
  // folder can fail.
  return status_fails("fstat", fd, nullptr) ? -1 : real(fd, status);
}

int fstatat(int dirfd, const char* path, struct stat* status, int flags) {
  using Stat = int (*)(int, const char*, struct stat*, int);
  static const Stat real = pavix::testing_support::next<Stat>("fstatat");
  return status_fails("fstatat", dirfd, path) ? -1 : real(dirfd, path, status, flags);
}

int statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* status) {
  using Stat = int (*)(int, const char*, int, unsigned, struct statx*);
  static const Stat real = pavix::testing_support::next<Stat>("statx");
  return status_fails("statx", dirfd, path) ? -1 : real(dirfd, path, flags, mask, status);
}

// The large-file names are the same calls on 64-bit systems.
int stat64(const char* path, struct stat64* status) __attribute__((alias("stat")));
// Same aliasing as for open64: the 64-bit status entry points share the code above.
int lstat64(const char* path, struct stat64* status) __attribute__((alias("lstat")));
int fstat64(int fd, struct stat64* status) __attribute__((alias("fstat")));
int fstatat64(int dirfd, const char* path, struct stat64* status, int flags)
    __attribute__((alias("fstatat")));

// The fault is checked before the real unlink, so a failed unlink leaves the file in place.
int unlink(const char* path) {
  using Unlink = int (*)(const char*);
  static const Unlink real = pavix::testing_support::next<Unlink>("unlink");
  if (under_folder(path) && fails_now("unlink", path)) {
    errno = fault().error;
    return -1;
  }
  const int rc = real(path);
  if (rc == 0 && traced(path)) {
    note(TracedCall::Kind::Unlink, path);
  }
  return rc;
}

// Never faulted, only traced on success.
int mkdir(const char* path, mode_t mode) {
  using Mkdir = int (*)(const char*, mode_t);
  static const Mkdir real = pavix::testing_support::next<Mkdir>("mkdir");
  const int rc = real(path, mode);
  if (rc == 0 && traced(path)) {
    note(TracedCall::Kind::MakeFolder, path);
  }
  return rc;
}

// Like mkdir, never faulted, only traced on success.
int rmdir(const char* path) {
  using Rmdir = int (*)(const char*);
  static const Rmdir real = pavix::testing_support::next<Rmdir>("rmdir");
  const int rc = real(path);
  if (rc == 0 && traced(path)) {
    note(TracedCall::Kind::RemoveFolder, path);
  }
  return rc;
}

}  // extern "C"
