// What a page download leaves on disk: the finished file checked whole, the remains of a failed
// one removed, and the system's own words for why a folder refuses the file. GTK-free.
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

// path holds exactly size bytes and they have reached the disk; otherwise why not.
std::expected<void, std::string> check_written(const std::filesystem::path& path, uint64_t size);

// A failed download's file and the engine's intermediate file beside it (".wkdownload").
void remove_download_remains(const std::filesystem::path& target);

}  // namespace pavix::shell
