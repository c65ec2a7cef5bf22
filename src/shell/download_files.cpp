// Checks and clean-up of downloaded files.
#include "shell/download_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "shell/shell_texts.h"

namespace pavix::shell {
namespace {

constexpr const char* kIntermediateSuffix = ".wkdownload";

// A file in folder that no one can see, or failing that one that is unlinked at once.
int open_trial_file(const std::filesystem::path& folder) {
  int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
    return fd;
  }
  std::string name = (folder / ".pavix-trial-XXXXXX").string();
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) {
    unlink(name.c_str());
  }
  return fd;
}

}  // namespace

std::optional<std::string> write_refusal(const std::filesystem::path& folder, uint64_t size) {
  int fd = open_trial_file(folder);
  if (fd < 0) {
    return std::strerror(errno);
  }
  const off_t length = static_cast<off_t>(size > 0 ? size : 1);
  // Allocates every block, as the writes would (emulated where the file system cannot).
  int error = posix_fallocate(fd, 0, length);
  close(fd);
  if (error != 0) {
    return std::strerror(error);
  }
  return std::nullopt;
}

std::expected<void, std::string> check_written(const std::filesystem::path& path, uint64_t size) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    return std::unexpected(std::strerror(errno));
  }
  struct stat status{};
  if (fstat(fd, &status) != 0) {
    int error = errno;
    close(fd);
    return std::unexpected(std::strerror(error));
  }
  if (!S_ISREG(status.st_mode) || static_cast<uint64_t>(status.st_size) != size) {
    close(fd);
    return std::unexpected(texts::kDownloadShortPrefix + std::to_string(status.st_size) +
                           texts::kDownloadShortMiddle + std::to_string(size) +
                           texts::kDownloadShortSuffix);
  }
  // A write the disk refuses late (delayed allocation, a network file system) shows here.
  if (fsync(fd) != 0) {
    int error = errno;
    close(fd);
    return std::unexpected(std::strerror(error));
  }
  close(fd);
  return {};
}

void remove_download_remains(const std::filesystem::path& target) {
  if (target.empty()) {
    return;
  }
  unlink(target.c_str());
  unlink((target.string() + kIntermediateSuffix).c_str());
}

}  // namespace pavix::shell
