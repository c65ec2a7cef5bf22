// Helpers of the configuration tests: whole files, SHA-256 + Base64, PNG decoding by ImageMagick.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pavix::config::testing {

std::vector<uint8_t> read_file(const std::string& path);
std::string sha256_base64(const std::vector<uint8_t>& data);
std::vector<uint8_t> base64_decode(const std::string& text);
// RGBA rows of a PNG as ImageMagick decodes it, or nothing when convert is not installed.
std::optional<std::vector<uint8_t>> rgba_by_imagemagick(const std::string& png_path);

}  // namespace pavix::config::testing
