// Unique temporary names, their exclusive creation and the removal of stale ones.
#include "vault/own_temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "vault/file_io.h"
#include "vault/private_folder.h"
#include "vault/random.h"

namespace pavix {

namespace {

// Eight random bytes give the 16 hex digits of a name, and is_own_temp_name_of counts on the same
// 2 * kUniqueBytes, so a change here also changes which leftover names are found and removed.
constexpr std::size_t kUniqueBytes = 8;
constexpr std::string_view kTempSuffix = ".tmp";
// A name taken already is another writer's (or a leftover of one): draw again, a few times.
constexpr int kCreateAttempts = 8;

// "data" for "data.enc": the fixed temporary name without its ".tmp".
std::string temp_stem_for(const std::filesystem::path& target) {
  std::string name = temp_path_for(target).filename().string();
  // Cuts exactly the length of ".tmp" off the end of the name temp_path_for gives, so that name
  // must end in it; "data.tmp" gives the stem "data".
  name.resize(name.size() - kTempSuffix.size());
  return name;
}

bool is_lower_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace

std::filesystem::path own_temp_path_for(const std::filesystem::path& target) {
  std::string name = temp_stem_for(target) + "-" + random_hex(kUniqueBytes);
  name += kTempSuffix;
  return target.parent_path() / name;
}

bool is_own_temp_name_of(const std::filesystem::path& target, std::string_view name) {
  const std::string prefix = temp_stem_for(target) + "-";
  // The length is checked first. For the stem "data" the prefix "data-" has 5 characters, so only
  // names of 5 + 16 + 4 = 25 characters go on to the prefix, suffix and digit checks.
  if (name.size() != prefix.size() + 2 * kUniqueBytes + kTempSuffix.size() ||
      !name.starts_with(prefix) || !name.ends_with(kTempSuffix)) {
    return false;
  }
  // Only lower-case hex passes, as random_hex writes it, so "data-0123456789ABCDEF.tmp" is not
  // taken for one of ours and is never removed.
  for (char c : name.substr(prefix.size(), 2 * kUniqueBytes)) {
    if (!is_lower_hex(c)) {
      return false;
    }
  }
  return true;
}

Result<OwnTempFile> create_own_temp_file(const std::filesystem::path& target) {
  // Starting at EEXIST lets the loop run. It ends on the first success, after kCreateAttempts
  // draws, or at the first error other than EEXIST, which is answered at once because another name
  // would not help.
  int error = EEXIST;
  for (int attempt = 0; attempt < kCreateAttempts && error == EEXIST; ++attempt) {
    std::filesystem::path path = own_temp_path_for(target);
    FileDescriptor fd(open_retrying(
        path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode));
    if (fd.get() >= 0) {
      return OwnTempFile{std::move(fd), std::move(path)};
    }
    error = errno;
  }
  return std::unexpected(AppError::io_from_errno(error));
}

void remove_stale_temp_files(const std::filesystem::path& target) {
  // A bare file name has no parent, so the current folder "." is scanned.
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  DIR* entries = ::opendir(folder.c_str());
  if (entries == nullptr) {
    return;
  }
  // Files last modified before this moment are stale: with the 5-minute age that is now minus 300
  // seconds, so a file written 400 seconds ago is removed and one written 200 seconds ago stays.
  const std::time_t stale_before =
      std::time(nullptr) -
      std::chrono::duration_cast<std::chrono::seconds>(kStaleTempFileAge).count();
  while (const dirent* entry = ::readdir(entries)) {
    if (!is_own_temp_name_of(target, entry->d_name)) {
      continue;
    }
    struct stat status {};
    // With AT_SYMLINK_NOFOLLOW a link named like ours is judged by its own time. A name that
    // vanished between readdir and fstatat fails the status read and is skipped.
    if (::fstatat(::dirfd(entries), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        status.st_mtime >= stale_before) {
      continue;
    }
    (void)::unlinkat(::dirfd(entries), entry->d_name, 0);
  }
  ::closedir(entries);
}

}  // namespace pavix
