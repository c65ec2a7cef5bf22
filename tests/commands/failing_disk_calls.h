// Makes one disk call of the code under test fail: the Nth of the calls of one kind that touch
// one folder, counted from the moment the fault is armed. The calls are the C library's own,
// interposed in the test executable, so the vault code runs as it does in the program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pavix::testing_support {

enum class FaultedCalls {
  Data,    // open, write, fsync, rename (renameat2, link), close, unlink
  Status,  // stat, lstat, fstat, fstatat, statx, under every name the C library gives them
};

// fail_at counts from 1; the call fails with error as its errno (a close still closes).
void arm_disk_fault(const std::filesystem::path& folder, int fail_at, int error,
                    FaultedCalls calls = FaultedCalls::Data);

// Every call of that name (as the report writes it: "rename", "unlink" ...) on the folder fails
// with error until disarmed, as on a disk that has turned read-only.
void fail_every_call_named(const std::filesystem::path& folder, const std::string& name, int error);

struct DiskFaultReport {
  int calls = 0;       // calls on the folder while armed
  std::string failed;  // the call that was made to fail, empty when fewer calls came
};
DiskFaultReport disarm_disk_fault();

// From now on (until called with an empty path) the folder answers as a FAT or exFAT file
// system does: renameat2 with any flag EINVAL, link EPERM. Apart from any armed fault.
void act_as_fat_folder(const std::filesystem::path& folder);

// The calls that change what a folder holds, recorded in order where they succeeded on a path
// under the traced folder: what a power cut may keep or lose of them.
struct TracedCall {
  enum class Kind { MakeFolder, RemoveFolder, Open, Write, Sync, Rename, Link, Unlink };
  Kind kind;
  std::string path;        // Write and Sync: the path the descriptor was opened at
  std::string to;          // Rename and Link
  std::string bytes;       // Write
  bool creates = false;    // Open with O_CREAT
  bool truncates = false;  // Open with O_TRUNC
};
void start_disk_trace(const std::filesystem::path& folder);
std::vector<TracedCall> stop_disk_trace();

}  // namespace pavix::testing_support
