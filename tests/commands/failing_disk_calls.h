// Makes one disk call of the code under test fail: the Nth of the calls of one kind that touch
// one folder, counted from the moment the fault is armed. The calls are the C library's own,
// interposed in the test executable, so the vault code runs as it does in the program.
#pragma once

#include <filesystem>
#include <string>

namespace pavix::testing_support {

enum class FaultedCalls {
  Data,    // open, write, fsync, rename (renameat2, link), close, unlink
  Status,  // stat, lstat, fstat, fstatat, statx, under every name the C library gives them
};

// fail_at counts from 1; the call fails with error as its errno (a close still closes).
void arm_disk_fault(const std::filesystem::path& folder, int fail_at, int error,
                    FaultedCalls calls = FaultedCalls::Data);

struct DiskFaultReport {
  int calls = 0;       // calls on the folder while armed
  std::string failed;  // the call that was made to fail, empty when fewer calls came
};
DiskFaultReport disarm_disk_fault();

// From now on (until called with an empty path) the folder answers as a FAT or exFAT file
// system does: renameat2 with any flag EINVAL, link EPERM. Apart from any armed fault.
void act_as_fat_folder(const std::filesystem::path& folder);

}  // namespace pavix::testing_support
