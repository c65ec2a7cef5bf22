// What a page download leaves on disk: the finished file checked whole, and the system's own
// words for why a folder refuses the file. GTK-free.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace pavix::shell {

// Why folder refuses a file of size bytes, as the system says it ("No space left on device");
// nullopt when it would take one. The engine reports every write error alike, as a cancelled
// load, so the folder is asked again. The trial file has no name where the file system allows
// it, else a hidden name that goes at once; either way nothing of it stays.
std::optional<std::string> write_refusal(const std::filesystem::path& folder, uint64_t size);

// The regular file name in the folder open as dir (a link is not followed) holds exactly size
// bytes and they have reached the disk; otherwise why not.
std::expected<void, std::string> check_written(int dir, const std::string& name, uint64_t size);
// The same for path, in its folder.
std::expected<void, std::string> check_written(const std::filesystem::path& path, uint64_t size);

// Creates folder and every missing parent (0700), and makes each new entry durable in its
// parent, so a power cut cannot take a folder that a saved file lies in.
std::expected<void, std::string> make_folder_durably(const std::filesystem::path& folder);

}  // namespace pavix::shell
