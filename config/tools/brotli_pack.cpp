// Build-time tool: compresses one file with Brotli at the highest quality (brotli_pack IN OUT).
#include <brotli/encode.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

// Exit status 2 means wrong arguments, 1 a read, compression or write failure, and 0 success.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: brotli_pack IN OUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "brotli_pack: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  // A zero bound falls back to the input size plus 1024 bytes.
  size_t out_size = BrotliEncoderMaxCompressedSize(input.size());
  if (out_size == 0) {
    out_size = input.size() + 1024;
  }
  std::vector<uint8_t> output(out_size);
  // out_size goes in as the buffer's capacity and comes back as the number of bytes written.
  if (BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                            input.size(), input.data(), &out_size, output.data()) != BROTLI_TRUE) {
    std::fprintf(stderr, "brotli_pack: compression failed for %s\n", argv[1]);
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(output.data()), static_cast<std::streamsize>(out_size));
  // The stream's state after the write decides the status, so a failed write exits with 1.
  return out ? 0 : 1;
}
