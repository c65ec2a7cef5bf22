// Reading a vault file: only a regular file is read (a link to one is followed), and never more
// than it held when it was opened, so a FIFO, a device or a file cut short under the reader
// gives an error instead of a hang, a read without end or a signal.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "commands/app_error.h"
#include "vault/file_descriptor.h"

namespace pavix {

// Read beyond the size the file had when opened, to notice that it grew meanwhile; a file that
// grew further is read only that far, and its reader then finds the text cut short.
inline constexpr std::size_t kGrowthMargin = 4096;

struct RegularFile {
  FileDescriptor fd;
  std::size_t size = 0;  // as fstat gave it when the file was opened
};

// The file opened for reading, with read_regular_file's errors for what cannot be opened or is
// no regular file.
Result<RegularFile> open_regular_file(const std::filesystem::path& path);

// Reads into buffer until it is full or the file ends; the count read, or the errno of a failed
// read.
std::expected<std::size_t, int> read_fully(int fd, char* buffer, std::size_t size);

// The bytes of a regular file, read into one buffer of its size. Io with the system's error
// when it cannot be opened or read; Io "Is a directory (os error 21)" for a folder and
// "No such device or address (os error 6)" for a FIFO, socket or device in the file's place.
Result<std::string> read_regular_file(const std::filesystem::path& path);

}  // namespace pavix
