// Checks of downloaded files and of the folder they go to.
#include "shell/download_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "shell/shell_texts.h"
#include "vault/file_io.h"
#include "vault/private_folder.h"

namespace pavix::shell {
namespace {

// A file in folder that no one can see, or failing that one that is unlinked at once.
int open_trial_file(const std::filesystem::path& folder) {
  // O_TMPFILE asks for a file with no name in folder, so no other process can find it by path and
  // it is freed when fd closes.
  int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  // Only the errors that mean "no unnamed files here" fall back to a named file; any other failure
  // (no permission, no space) goes back to the caller as it is, with errno still set for its
  // strerror.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
    return fd;
  }
  // mkostemp rewrites the six X's in place, so the template must sit in a writable buffer rather
  // than a temporary path string.
  std::string name = (folder / ".pavix-trial-XXXXXX").string();
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) {
    // Unlinking at once leaves the open descriptor as the only reference, so the trial file goes
    // away on close even if the program stops before then.
    unlink(name.c_str());
  }
  return fd;
}

// A short file puts written first inside the "short" wording, a longer one the "long" wording;
// e.g. written 900, expected 1000 gives prefix + "900" + middle + "1000" + suffix.
std::string size_mismatch_text(uint64_t written, uint64_t expected) {
  if (written < expected) {
    return texts::kDownloadShortPrefix + std::to_string(written) + texts::kDownloadShortMiddle +
           std::to_string(expected) + texts::kDownloadShortSuffix;
  }
  return std::to_string(written) + texts::kDownloadLongMiddle + std::to_string(expected) +
         texts::kDownloadLongSuffix;
}

std::expected<void, std::string> sync_folder(const std::filesystem::path& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return std::unexpected(std::strerror(errno));
  }
  int result = full_sync(fd);
  int error = errno;
  close(fd);
  if (result != 0) {
    return std::unexpected(std::strerror(error));
  }
  return {};
}

}  // namespace

std::optional<std::string> write_refusal(const std::filesystem::path& folder, uint64_t size) {
  // errno is read straight after the failed open, before any other call can change it.
  int fd = open_trial_file(folder);
  if (fd < 0) {
    return std::strerror(errno);
  }
  // posix_fallocate refuses a zero length (EINVAL), so an empty download is tried as one byte,
  // which still asks whether the folder takes a new file at all.
  const off_t length = static_cast<off_t>(size > 0 ? size : 1);
  // Allocates every block, as the writes would (emulated where the file system cannot).
  int error = posix_fallocate(fd, 0, length);
  // Closing drops the last reference to the trial file, so its blocks are released whether or not
  // the allocation worked.
  close(fd);
  // posix_fallocate returns its error number instead of setting errno.
  if (error != 0) {
    return std::strerror(error);
  }
  return std::nullopt;
}

std::expected<void, std::string> check_written(int dir, const std::string& name, uint64_t size) {
  // With O_NOFOLLOW a symbolic link named name makes openat fail, so a link is never checked in
  // place of the file.
  int fd = openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    return std::unexpected(std::strerror(errno));
  }
  struct stat status{};
  if (fstat(fd, &status) != 0) {
    // errno is kept before close, which may change it.
    int error = errno;
    close(fd);
    return std::unexpected(std::strerror(error));
  }
  if (!S_ISREG(status.st_mode)) {
    close(fd);
    return std::unexpected(texts::kDownloadNotAFile);
  }
  // The size is compared before syncing, so a wrong size is told without waiting on the disk.
  if (static_cast<uint64_t>(status.st_size) != size) {
    close(fd);
    return std::unexpected(size_mismatch_text(static_cast<uint64_t>(status.st_size), size));
  }
  // A write the disk refuses late (delayed allocation, a network file system) shows here.
  if (full_sync(fd) != 0) {
    int error = errno;
    close(fd);
    return std::unexpected(std::strerror(error));
  }
  close(fd);
  return {};
}

std::expected<void, std::string> check_written(const std::filesystem::path& path, uint64_t size) {
  // A bare name such as "file.bin" has no parent path, so the current folder is opened instead.
  std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    return std::unexpected(std::strerror(errno));
  }
  auto written = check_written(dir, path.filename().string(), size);
  // The folder descriptor is closed on both outcomes; only the result of the check goes back.
  close(dir);
  return written;
}

std::expected<void, std::string> make_folder_durably(const std::filesystem::path& folder) {
  // create_private_folder reports an error number, 0 meaning success.
  if (int error = create_private_folder(folder); error != 0) {
    return std::unexpected(std::strerror(error));
  }
  return {};
}

}  // namespace pavix::shell
