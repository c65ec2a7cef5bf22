// Helpers of the configuration tests, built on OpenSSL and ImageMagick rather than on the code
// under test.
#include "test_util.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace pavix::config::testing {

// Reads the whole file in binary mode; a file that cannot be opened yields an empty vector rather
// than an error.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

std::string sha256_base64(const std::vector<uint8_t>& data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(data.data(), data.size(), digest);
  // The 44 Base64 characters for the 32-byte digest plus the terminating NUL that EVP_EncodeBlock
  // writes fit in 64; the returned length leaves out the NUL.
  unsigned char text[64] = {};
  const int length = EVP_EncodeBlock(text, digest, sizeof digest);
  return std::string(reinterpret_cast<char*>(text), static_cast<size_t>(length));
}

std::vector<uint8_t> base64_decode(const std::string& text) {
  std::vector<uint8_t> out(text.size());
  const int length =
      EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
  if (length < 0) {
    return {};
  }
  // EVP_DecodeBlock counts each = pad as a decoded zero byte, so the trailing pads are counted
  // here and removed from its length.
  size_t padding = 0;
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) {
    ++padding;
  }
  out.resize(static_cast<size_t>(length) - padding);
  return out;
}

std::optional<std::vector<uint8_t>> rgba_by_imagemagick(const std::string& png_path) {
  const std::string command = "convert '" + png_path + "' -depth 8 rgba:- 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return std::nullopt;
  }
  std::vector<uint8_t> out;
  uint8_t buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    out.insert(out.end(), buffer, buffer + n);
  }
  // A missing convert makes the shell exit nonzero, and an empty output is treated the same way,
  // so both give nullopt.
  if (pclose(pipe) != 0 || out.empty()) {
    return std::nullopt;
  }
  return out;
}

}  // namespace pavix::config::testing
