// Whole-file reads by mapping, with a copy for small or unmappable files.
#include "vault/file_text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "commands/error_texts.h"
#include "vault/file_io.h"
#include "vault/json/json_reader.h"

namespace pavix {

namespace {

// Below this a copy is as cheap as a mapping.
constexpr std::size_t kMapFrom = 256 * 1024;

}  // namespace

FileText::FileText(FileText&& other) noexcept
    : mapped_(std::exchange(other.mapped_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      copy_(std::move(other.copy_)) {}

FileText& FileText::operator=(FileText&& other) noexcept {
  if (this != &other) {
    release();
    mapped_ = std::exchange(other.mapped_, nullptr);
    size_ = std::exchange(other.size_, 0);
    copy_ = std::move(other.copy_);
  }
  return *this;
}

FileText::~FileText() {
  release();
}

void FileText::release() {
  if (mapped_ != nullptr) {
    ::munmap(mapped_, size_);
    mapped_ = nullptr;
    size_ = 0;
  }
}

Result<FileText> read_file_text(const std::filesystem::path& path) {
  FileText text;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return std::unexpected(AppError::io_from_errno(errno));
  }
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<std::size_t>(status.st_size) >= kMapFrom) {
    // Every page is read at once: mapped in one call rather than faulted in one by one.
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ,
                          MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapped != MAP_FAILED) {
      text.mapped_ = mapped;
      text.size_ = static_cast<std::size_t>(status.st_size);
    }
  }
  ::close(fd);
  if (text.mapped_ == nullptr) {
    auto copy = read_text_file(path);
    if (!copy) {
      return std::unexpected(std::move(copy.error()));
    }
    text.copy_ = std::move(*copy);
    return text;
  }
  if (!json::is_valid_utf8(text.view())) {
    return std::unexpected(AppError::io(texts::kInvalidUtf8));
  }
  return text;
}

}  // namespace pavix
