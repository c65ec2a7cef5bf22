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

Result<RegularFile> open_regular_file(const std::filesystem::path& path) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that never comes.
  const int opened = open_retrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (opened < 0) {
    return std::unexpected(AppError::io_from_errno(errno));
  }
  RegularFile file{FileDescriptor(opened), 0};
  struct stat status {};
  if (::fstat(file.fd.get(), &status) != 0) {
    return std::unexpected(AppError::io_from_errno(errno));
  }
  if (!S_ISREG(status.st_mode)) {
    return std::unexpected(AppError::io_from_errno(error_for_kind(status.st_mode)));
  }
  file.size = static_cast<std::size_t>(status.st_size);
  return file;
}

std::expected<std::size_t, int> read_fully(int fd, char* buffer, std::size_t size) {
  std::size_t used = 0;
  while (used < size) {
    ssize_t got = ::read(fd, buffer + used, size - used);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return std::unexpected(errno);
    }
    if (got == 0) {
      break;
    }
    used += static_cast<std::size_t>(got);
  }
  return used;
}

Result<std::string> read_regular_file(const std::filesystem::path& path) {
  auto file = open_regular_file(path);
  if (!file) {
    return std::unexpected(std::move(file.error()));
  }
  std::string bytes;
  std::expected<std::size_t, int> read = 0;
  bytes.resize_and_overwrite(file->size + kGrowthMargin, [&](char* buffer, std::size_t size) {
    advise_huge_pages(buffer, size);
    read = read_fully(file->fd.get(), buffer, size);
    return read ? *read : 0;
  });
  if (!read) {
    return std::unexpected(AppError::io_from_errno(read.error()));
  }
  return bytes;
}

}  // namespace pavix
