// Creating folders 0700 and bringing existing ones down to it.
#include "vault/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vault/file_descriptor.h"

namespace pavix {

namespace {

// After mkdir failed with mkdir_error: 0 when a folder stands there now (made meanwhile), else the
// error to answer, that of the status read where it failed.
int error_unless_folder(const std::filesystem::path& path, int mkdir_error) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return errno == ENOENT ? mkdir_error : errno;
  }
  return S_ISDIR(status.st_mode) ? 0 : mkdir_error;
}

int sync_folder_entries(const std::filesystem::path& folder) {
  const FileDescriptor fd(open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) {
    return errno;
  }
  int rc = -1;
  do {
    rc = ::fsync(fd.get());
  } while (rc < 0 && errno == EINTR);
  return rc == 0 ? 0 : errno;
}

struct Made {
  int mkdir_error = 0;
  int sync_error = 0;
};

// mkdir, then the parent's entry for it flushed: until then a power cut can take the folder away
// with everything later written into it and reported saved. A folder whose entry cannot be
// flushed is taken away again, so that the next attempt makes it afresh.
Made make_durable_folder(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), kPrivateFolderMode) != 0) {
    return Made{errno, 0};
  }
  const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : ".";
  if (int error = sync_folder_entries(parent); error != 0) {
    (void)::rmdir(path.c_str());
    return Made{0, error};
  }
  return Made{};
}

// 0 once a folder stands at the path, else the error to answer.
int outcome_of(const std::filesystem::path& path, const Made& made) {
  if (made.sync_error != 0) {
    return made.sync_error;
  }
  return made.mkdir_error == 0 ? 0 : error_unless_folder(path, made.mkdir_error);
}

}  // namespace

int create_private_folder(const std::filesystem::path& path) {
  if (path.empty()) {
    return 0;
  }
  const Made made = make_durable_folder(path);
  if (made.mkdir_error != ENOENT) {
    return outcome_of(path, made);
  }
  std::filesystem::path parent = path.parent_path();
  if (parent == path) {
    return made.mkdir_error;
  }
  if (int parent_error = create_private_folder(parent); parent_error != 0) {
    return parent_error;
  }
  return outcome_of(path, make_durable_folder(path));
}

void make_folder_private(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return;
  }
  if ((status.st_mode & 077) == 0) {
    return;
  }
  (void)::chmod(path.c_str(), status.st_mode & kPrivateFolderMode);
}

int ensure_private_folder(const std::filesystem::path& path) {
  if (int error = create_private_folder(path); error != 0) {
    return error;
  }
  make_folder_private(path);
  return 0;
}

}  // namespace pavix
