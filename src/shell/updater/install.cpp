// Writing the new program beside the old one and renaming it into place.
#include "shell/updater/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "shell/updater/updater_texts.h"

namespace pavix::updater {
namespace {

std::unexpected<UpdateError> install_error(const std::filesystem::path& target, int err) {
  return fail(UpdateErrorKind::InstallFailed,
              texts::kInstallFailed + target.string() + ": " + std::strerror(err));
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool sync_fd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

// The rename is durable only once the folder's entry is on disk too.
void sync_directory(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  sync_fd(fd);
  ::close(fd);
}

}  // namespace

UpdateResult<void> install_program(const std::filesystem::path& target, std::string_view bytes) {
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(target, ec);
  if (ec) {
    return install_error(target, ec.value());
  }
  struct stat info {};
  if (::stat(real.c_str(), &info) != 0) {
    return install_error(real, errno);
  }
  if (!S_ISREG(info.st_mode)) {
    return install_error(real, EINVAL);
  }
  std::filesystem::path temp = real;
  temp += ".tmp";
  // O_EXCL after removing a leftover: never write through a link planted at the temporary name.
  ::unlink(temp.c_str());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return install_error(real, errno);
  }
  bool ok = write_all(fd, bytes) && ::fchmod(fd, info.st_mode & 07777) == 0 && sync_fd(fd);
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok || ::rename(temp.c_str(), real.c_str()) != 0) {
    err = ok ? errno : err;
    ::unlink(temp.c_str());
    return install_error(real, err);
  }
  sync_directory(real.parent_path());
  return {};
}

UpdateResult<std::filesystem::path> running_executable() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    return install_error("/proc/self/exe", ec.value());
  }
  // A file replaced while it runs is reported with this suffix; the program lives at the path.
  constexpr std::string_view kDeleted = " (deleted)";
  std::string text = exe.string();
  if (text.ends_with(kDeleted)) {
    text.resize(text.size() - kDeleted.size());
  }
  return std::filesystem::path(text);
}

}  // namespace pavix::updater
