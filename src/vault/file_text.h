// A file's whole text seen where it lies: a large file is mapped read-only from the page cache,
// so reading the vault costs no fresh buffer of its size (on some machines each fresh page
// costs more than the work done on it).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "commands/app_error.h"

namespace pavix {

class FileText {
 public:
  FileText() = default;
  FileText(FileText&& other) noexcept;
  FileText& operator=(FileText&& other) noexcept;
  FileText(const FileText&) = delete;
  FileText& operator=(const FileText&) = delete;
  ~FileText();

  std::string_view view() const {
    return mapped_ != nullptr ? std::string_view(static_cast<const char*>(mapped_), size_) : copy_;
  }

 private:
  friend Result<FileText> read_file_text(const std::filesystem::path& path);
  void release();

  void* mapped_ = nullptr;
  std::size_t size_ = 0;
  std::string copy_;
};

// The whole content, with read_text_file's errors. The file is only ever replaced by a rename,
// never rewritten in place, so a mapping keeps the text it was opened with.
Result<FileText> read_file_text(const std::filesystem::path& path);

}  // namespace pavix
