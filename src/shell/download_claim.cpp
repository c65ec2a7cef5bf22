// A download's private folder and the publishing move out of it.
#include "shell/download_claim.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shell/download_files.h"
#include "shell/download_path.h"
#include "shell/shell_texts.h"
#include "vault/file_io.h"
#include "vault/random.h"

namespace pavix::shell {
namespace {

// Someone who fills a shared folder with numbered names must not keep the loop going forever.
constexpr unsigned kMaxNumberedNames = 10000;
// How many random private names are tried before a clash is reported; a try clashes only when a
// folder of that exact name already exists.
constexpr int kPrivateNameAttempts = 16;

std::string strerror_text(int error) {
  return std::strerror(error);
}


// The errors with which renameat2 says the kernel or file system has no RENAME_NOREPLACE, as
// opposed to a real failure of the move.
bool no_replacing_rename(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

}  // namespace

// Tries candidates for n = 0, 1, 2 and so on. A taken name (EEXIST) moves on to the next, any
// other error ends the call at once, and after kMaxNumberedNames taken names it gives up.
std::expected<std::string, std::string> publish_file(int from_dir, const std::string& from_name,
                                                     int to_dir, const std::string& wanted,
                                                     NoReplaceMove move) {
  bool link_then_unlink = move == NoReplaceMove::kLinkThenUnlink;
  for (unsigned n = 0; n < kMaxNumberedNames; ++n) {
    const std::string candidate = numbered_download_name(wanted, n);
    if (!link_then_unlink) {
      if (renameat2(from_dir, from_name.c_str(), to_dir, candidate.c_str(), RENAME_NOREPLACE) ==
          0) {
        return candidate;
      }
      if (errno == EEXIST) {
        continue;
      }
      if (move != NoReplaceMove::kAny || !no_replacing_rename(errno)) {
        return std::unexpected(strerror_text(errno));
      }
      // Under kAny, the first unsupported rename switches to linking for this and every later
      // candidate, so renameat2 is not tried again.
      link_then_unlink = true;
    }
    // linkat fails with EEXIST on any existing entry, so nothing is replaced; the source name is
    // removed only after the new name exists.
    if (linkat(from_dir, from_name.c_str(), to_dir, candidate.c_str(), 0) == 0) {
      unlinkat(from_dir, from_name.c_str(), 0);
      return candidate;
    }
    if (errno != EEXIST) {
      return std::unexpected(strerror_text(errno));
    }
  }
  return std::unexpected(texts::kDownloadNoFreeName);
}

std::expected<PrivateDownload, std::string> PrivateDownload::create(
    const std::filesystem::path& folder, const std::string& name) {
  if (auto made = make_folder_durably(folder); !made) {
    return std::unexpected(made.error());
  }
  int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) {
    return std::unexpected(strerror_text(errno));
  }
  std::string private_name;
  // A name that exists already is retried with fresh random hex. Any other mkdirat error, or the
  // sixteenth clash, closes the folder descriptor and fails.
  for (int attempt = 0;; ++attempt) {
    private_name = ".pavix-download-" + random_hex(8);
    if (mkdirat(folder_fd, private_name.c_str(), 0700) == 0) {
      break;
    }
    if (errno != EEXIST || attempt + 1 == kPrivateNameAttempts) {
      int error = errno;
      close(folder_fd);
      return std::unexpected(strerror_text(error));
    }
  }
  // Opened right after mkdirat without following a link. fstat records its device and inode, so
  // discard can later tell this folder from anything put at its name.
  int private_fd =
      openat(folder_fd, private_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat status{};
  if (private_fd < 0 || fstat(private_fd, &status) != 0) {
    int error = errno;
    if (private_fd >= 0) {
      close(private_fd);
    }
    close(folder_fd);
    return std::unexpected(strerror_text(error));
  }
  // Built before the last check so that, when that check fails, its destructor closes both
  // descriptors and removes the fresh folder.
  PrivateDownload claim(folder, folder_fd, private_name, private_fd, status.st_dev, status.st_ino,
                        name);
  // The mask may have taken more than the others' bits; the folder is exactly the owner's.
  if (status.st_uid != geteuid() || fchmod(private_fd, 0700) != 0) {
    return std::unexpected(strerror_text(status.st_uid != geteuid() ? EPERM : errno));
  }
  return claim;
}

PrivateDownload::PrivateDownload(std::filesystem::path folder, int folder_fd,
                                 std::string private_name, int private_fd, dev_t device,
                                 ino_t inode, std::string name)
    : folder_(std::move(folder)),
      folder_fd_(folder_fd),
      private_name_(std::move(private_name)),
      private_fd_(private_fd),
      device_(device),
      inode_(inode),
      name_(std::move(name)) {}

PrivateDownload::PrivateDownload(PrivateDownload&& other) noexcept
    : folder_(std::move(other.folder_)),
      folder_fd_(other.folder_fd_),
      private_name_(std::move(other.private_name_)),
      private_fd_(other.private_fd_),
      device_(other.device_),
      inode_(other.inode_),
      name_(std::move(other.name_)) {
  // The source's destructor then finds nothing to close or discard.
  other.folder_fd_ = -1;
  other.private_fd_ = -1;
}

PrivateDownload::~PrivateDownload() {
  // discard runs first because it still needs folder_fd_ to remove the private folder.
  discard();
  if (folder_fd_ >= 0) {
    close(folder_fd_);
  }
}

std::expected<std::filesystem::path, std::string> PrivateDownload::publish(uint64_t size) {
  // Negative after an earlier publish or discard, so a second publish fails with EBADF.
  if (private_fd_ < 0) {
    return std::unexpected(strerror_text(EBADF));
  }
  if (auto written = check_written(private_fd_, name_, size); !written) {
    return std::unexpected(written.error());
  }
  // The engine makes the file under its processes' mask; should that have been wider, the file
  // is narrowed here, while the private folder still keeps everyone else from it.
  if (fchmodat(private_fd_, name_.c_str(), 0600, 0) != 0) {
    return std::unexpected(strerror_text(errno));
  }
  // Keeps the same name in both folders; a taken name gets a numbered form from publish_file.
  auto published = publish_file(private_fd_, name_, folder_fd_, name_);
  if (!published) {
    return std::unexpected(published.error());
  }
  // The file has left the private folder, so only that folder and anything else in it go here.
  discard();
  // Syncs the Downloads folder so that the new entry itself reaches the disk.
  if (full_sync(folder_fd_) != 0) {
    return std::unexpected(strerror_text(errno));
  }
  return folder_ / *published;
}

void PrivateDownload::discard() {
  if (private_fd_ < 0) {
    return;
  }
  // fdopendir takes ownership of its descriptor and closedir closes it. The listing therefore
  // works on a duplicate, and private_fd_ stays open for unlinkat.
  int listing = dup(private_fd_);
  DIR* entries = listing >= 0 ? fdopendir(listing) : nullptr;
  if (entries == nullptr && listing >= 0) {
    close(listing);
  }
  while (entries != nullptr) {
    const dirent* entry = readdir(entries);
    if (entry == nullptr) {
      closedir(entries);
      break;
    }
    std::string_view entry_name = entry->d_name;
    if (entry_name == "." || entry_name == "..") {
      continue;
    }
    // On Linux, unlinkat without AT_REMOVEDIR refuses a folder with EISDIR, so such an entry is
    // tried again as a folder.
    if (unlinkat(private_fd_, entry->d_name, 0) != 0 && errno == EISDIR) {
      unlinkat(private_fd_, entry->d_name, AT_REMOVEDIR);
    }
  }
  close(private_fd_);
  private_fd_ = -1;
  // Only the folder this download made, not whatever someone has since put at its name.
  struct stat status{};
  // Compared by device and inode, so a folder swapped in at private_name_ after create is left
  // alone.
  if (fstatat(folder_fd_, private_name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      status.st_dev == device_ && status.st_ino == inode_) {
    unlinkat(folder_fd_, private_name_.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace pavix::shell
