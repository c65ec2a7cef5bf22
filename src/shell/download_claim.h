// One download's own place: a fresh private folder inside the Downloads folder holds the file
// while the engine writes it, and a move that never replaces anything publishes it under the
// first free name. Nothing is opened at a name in the Downloads folder itself, so nothing put
// there by anyone else is followed, replaced or removed. GTK-free.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace pavix::shell {

// How a file moves to a name that must not exist yet. kAny tries the one-step rename that
// refuses to replace, and links then unlinks where the file system has no such rename.
enum class NoReplaceMove { kAny, kRename, kLinkThenUnlink };

// Moves from_dir/from_name to the first free numbered form of wanted in to_dir (a file, a link,
// a dangling link, a folder or anything else at a name makes it taken); answers the name used.
std::expected<std::string, std::string> publish_file(int from_dir, const std::string& from_name,
                                                     int to_dir, const std::string& wanted,
                                                     NoReplaceMove move = NoReplaceMove::kAny);

class PrivateDownload {
 public:
  // Makes folder (and its parents) if missing and a private folder in it, where the engine
  // writes the file name. The reason in the system's words if not.
  static std::expected<PrivateDownload, std::string> create(const std::filesystem::path& folder,
                                                            const std::string& name);

  PrivateDownload(PrivateDownload&& other) noexcept;
  PrivateDownload& operator=(PrivateDownload&&) = delete;
  PrivateDownload(const PrivateDownload&) = delete;
  // Whatever was not published goes, with the private folder.
  ~PrivateDownload();

  // Where the engine writes.
  std::filesystem::path file_path() const {
    return folder_ / private_name_ / name_;
  }
  // The file checked whole (size bytes, on the disk), made 0600, published, and the Downloads
  // folder synced: the published path. On failure nothing is published.
  std::expected<std::filesystem::path, std::string> publish(uint64_t size);
  // Removes the private folder and all in it; never a name of the Downloads folder.
  void discard();

 private:
  PrivateDownload(std::filesystem::path folder, int folder_fd, std::string private_name,
                  int private_fd, dev_t device, ino_t inode, std::string name);

  std::filesystem::path folder_;
  int folder_fd_ = -1;
  std::string private_name_;
  int private_fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::string name_;
};

}  // namespace pavix::shell
