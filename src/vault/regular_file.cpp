// Open without blocking, check the kind, read what the status says the file holds.
#include "vault/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vault/file_descriptor.h"
#include "vault/fresh_buffer.h"

namespace pavix {

namespace {

// The error for a path that is there but is no regular file. Opening a socket already fails
// with ENXIO; a FIFO or a device gets the same answer, so every odd kind reads alike.
int error_for_kind(mode_t mode) {
  return S_ISDIR(mode) ? EISDIR : ENXIO;
}

}  // namespace

Result<std::string> read_regular_file(const std::filesystem::path& path) {
  int opened = -1;
  do {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that never comes.
    opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) {
    return std::unexpected(AppError::io_from_errno(errno));
  }
  const FileDescriptor fd(opened);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) {
    return std::unexpected(AppError::io_from_errno(errno));
  }
  if (!S_ISREG(status.st_mode)) {
    return std::unexpected(AppError::io_from_errno(error_for_kind(status.st_mode)));
  }
  const std::size_t capacity = static_cast<std::size_t>(status.st_size) + kGrowthMargin;
  std::string bytes;
  int read_errno = 0;
  bytes.resize_and_overwrite(capacity, [&](char* buffer, std::size_t size) {
    advise_huge_pages(buffer, size);
    std::size_t used = 0;
    while (used < size) {
      ssize_t got = ::read(fd.get(), buffer + used, size - used);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got < 0) {
        read_errno = errno;
        break;
      }
      if (got == 0) {
        break;
      }
      used += static_cast<std::size_t>(got);
    }
    return used;
  });
  if (read_errno != 0) {
    return std::unexpected(AppError::io_from_errno(read_errno));
  }
  return bytes;
}

}  // namespace pavix
