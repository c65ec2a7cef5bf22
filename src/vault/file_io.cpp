// File status, whole-file UTF-8 reads and the write-flush-rename sequence.
#include "vault/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "commands/error_texts.h"
#include "vault/file_descriptor.h"
#include "vault/json/json_reader.h"
#include "vault/own_temp_file.h"
#include "vault/private_folder.h"
#include "vault/regular_file.h"

namespace pavix {

namespace {

// Largest count handed to one write call.
constexpr std::size_t kMaxWriteChunk = 2147483647;

}  // namespace

int full_sync(int fd) {
  int rc = -1;
  do {
#ifdef __APPLE__
    rc = ::fcntl(fd, F_FULLFSYNC);
#else
    rc = ::fsync(fd);
#endif
  } while (rc < 0 && errno == EINTR);
  return rc;
}

namespace {

Result<void> write_all(int fd, std::string_view bytes) {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(fd, next, std::min(left, kMaxWriteChunk));
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(AppError::io_from_errno(errno));
    }
    if (written == 0) {
      return std::unexpected(AppError::io(texts::kWriteZero));
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  return {};
}

}  // namespace

Result<FileStatus> file_status(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    return FileStatus::Present;
  }
  const int error = errno;
  if (error != ENOENT && error != ENOTDIR) {
    return std::unexpected(AppError::io_from_errno(error));
  }
  // A link whose target is not there (a drive not mounted yet) stands for a file that is
  // somewhere: writing a new one in its place would leave the owner's vault behind.
  if (::lstat(path.c_str(), &status) == 0) {
    return std::unexpected(AppError::io_from_errno(error));
  }
  if (errno == ENOENT || errno == ENOTDIR) {
    return FileStatus::Missing;
  }
  return std::unexpected(AppError::io_from_errno(errno));
}

Result<std::string> read_text_file(const std::filesystem::path& path) {
  auto text = read_regular_file(path);
  if (!text) {
    return text;
  }
  if (!json::is_valid_utf8(*text)) {
    return std::unexpected(AppError::io(texts::kInvalidUtf8));
  }
  return text;
}

std::filesystem::path temp_path_for(const std::filesystem::path& target) {
  std::string name = target.filename().string();
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    name += ".tmp";
  } else {
    name.replace(dot + 1, std::string::npos, "tmp");
  }
  return target.parent_path() / name;
}

namespace {

bool lacks_rename_without_replacing(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// FAT and exFAT answer a hard link with EPERM.
bool lacks_hard_links(int error) {
  return error == EPERM || error == ENOSYS || error == EOPNOTSUPP;
}

// 0 once the temporary file has moved to the target path without replacing anything, else the
// errno (EEXIST when something is there). Where the file system cannot rename without
// replacing, a link made and the temporary name dropped do it; where it has no links either,
// a look and a plain rename, which the folder's lock that every writer holds keeps apart.
int move_without_replacing(const std::filesystem::path& temp, const std::filesystem::path& target) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (const int error = errno; !lacks_rename_without_replacing(error)) {
    return error;
  }
  if (::link(temp.c_str(), target.c_str()) == 0) {
    (void)::unlink(temp.c_str());
    return 0;
  }
  if (const int error = errno; !lacks_hard_links(error)) {
    return error;
  }
  struct stat status {};
  if (::lstat(target.c_str(), &status) == 0) {
    return EEXIST;
  }
  if (errno != ENOENT) {
    return errno;
  }
  return ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
}

Result<bool> place_if_absent(const std::filesystem::path& temp,
                             const std::filesystem::path& target) {
  const int error = move_without_replacing(temp, target);
  if (error == 0) {
    return true;
  }
  if (error == EEXIST) {
    return false;
  }
  return std::unexpected(AppError::io_from_errno(error));
}

enum class Placement { Replace, OnlyIfAbsent };

// Writes, flushes and places the temporary file, already made and open.
Result<bool> fill_and_place(int fd, const std::filesystem::path& temp,
                            const std::filesystem::path& target, Placement placement,
                            const std::function<Result<void>(const FileWriter&)>& produce) {
  const FileWriter write = [fd](std::string_view bytes) { return write_all(fd, bytes); };
  if (auto written = produce(write); !written) {
    return std::unexpected(std::move(written.error()));
  }
  if (full_sync(fd) != 0) {
    return std::unexpected(AppError::io_from_errno(errno));
  }
  if (placement == Placement::OnlyIfAbsent) {
    return place_if_absent(temp, target);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    return std::unexpected(AppError::io_from_errno(errno));
  }
  return true;
}

Result<bool> write_through_temp(const std::filesystem::path& target, Placement placement,
                                const std::function<Result<void>(const FileWriter&)>& produce) {
  // Nothing replaces a path whose status cannot be read, nor a link whose target is missing:
  // both stand for a file that may still be the owner's. A placement that never replaces needs
  // no look, and a first start takes none after its vault is written.
  if (placement == Placement::Replace) {
    if (auto status = file_status(target); !status) {
      return std::unexpected(std::move(status.error()));
    }
  }
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  make_folder_private(folder);
  // The fixed name of earlier versions goes first, a planted link included: what is there is a
  // leftover of a writer that died, since every writer holds the folder's lock.
  if (::unlink(temp_path_for(target).c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(AppError::io_from_errno(errno));
  }
  remove_stale_temp_files(target);
  auto temp = create_own_temp_file(target);
  if (!temp) {
    return std::unexpected(std::move(temp.error()));
  }
  auto placed = fill_and_place(temp->fd.get(), temp->path, target, placement, produce);
  if (!placed || !*placed) {
    // A failed write takes its own temporary file away, so that none is left for others.
    (void)::unlink(temp->path.c_str());
    return placed;
  }
  flush_folder_after_rename(folder);
  return true;
}

}  // namespace

Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view bytes) {
  return write_file_atomic_streamed(target,
                                    [bytes](const FileWriter& write) { return write(bytes); });
}

Result<bool> write_new_file_atomic(const std::filesystem::path& target, std::string_view bytes) {
  return write_through_temp(target, Placement::OnlyIfAbsent,
                            [bytes](const FileWriter& write) { return write(bytes); });
}

Result<void> write_file_atomic_streamed(const std::filesystem::path& target,
                                        const std::function<Result<void>(const FileWriter&)>& produce) {
  auto written = write_through_temp(target, Placement::Replace, produce);
  if (!written) {
    return std::unexpected(std::move(written.error()));
  }
  return {};
}

Result<void> sync_folder(const std::filesystem::path& folder) {
  // Until the folder's entry is on the disk, a power cut can bring back the file it replaced.
  const FileDescriptor fd(open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (fd.get() < 0) {
    return std::unexpected(AppError::io_from_errno(errno));
  }
  if (full_sync(fd.get()) != 0) {
    return std::unexpected(AppError::io_from_errno(errno));
  }
  return {};
}

void flush_folder_after_rename(const std::filesystem::path& folder) {
  auto flushed = sync_folder(folder);
  if (!flushed) {
    flushed = sync_folder(folder);
  }
  if (!flushed) {
    std::fprintf(stderr, "%s%s: %s\n", texts::kFolderFlushWarning, folder.c_str(),
                 flushed.error().detail().c_str());
  }
}

}  // namespace pavix
