// Lookup and decompression of the embedded page files, and the policy header an HTML page gets.
#include <brotli/decode.h>

#include "config/app_context.h"
#include "config/context_data.h"
#include "config/page_files_data.h"
#include "config/texts.h"

namespace pavix::config {

// The generated table is searched through its perfect hash; any other PageFiles instance is
// scanned in order, and the first file whose path equals the argument wins, or nullptr when none
// does.
const PageFile* PageFiles::find(std::string_view path) const {
  if (this == &generated::kPageFiles) {
    return find_page_file(path);
  }
  for (const PageFile& file : files) {
    if (file.path == path) {
      return &file;
    }
  }
  return nullptr;
}

// The hash gives the only slot the path could occupy, so one comparison decides. A path that
// hashes onto another file's slot fails the comparison, and an empty table yields kEmptySlot; both
// give nullptr.
const PageFile* find_page_file(std::string_view path) {
  const int32_t index = phash::candidate(generated::kPageFileTable, path);
  if (index == phash::kEmptySlot) {
    return nullptr;
  }
  const PageFile& file = generated::kPageFiles.files[static_cast<size_t>(index)];
  return file.path == path ? &file : nullptr;
}

const PageFiles& page_files() {
  return generated::kPageFiles;
}

// Output shorter or longer than raw_size is refused. With raw_size 100 the buffer holds 101 bytes.
// A stream that decodes to 101 or more bytes either fills the spare byte (out_size 101) or fails
// for lack of room, and either way the check rejects it.
Result<std::vector<uint8_t>> decompress_page_file(const PageFile& file) {
  // One spare byte shows a stream longer than the size recorded at build time.
  std::vector<uint8_t> out(file.raw_size + 1);
  size_t out_size = out.size();
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(file.compressed_size, file.compressed, &out_size, out.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != file.raw_size) {
    return std::unexpected(
        AppError::other(std::string(texts::kPageFileDamaged) + std::string(file.path)));
  }
  // Drops the spare byte, so a success holds exactly raw_size bytes.
  out.resize(out_size);
  return out;
}

// Builds the header from every script digest plus the inline digests listed for this page, each
// preceded by a space. With no digests the configured policy is returned unchanged.
std::string csp_header_for(std::string_view page_path) {
  const PageFiles& assets = page_files();
  std::string sources;
  for (std::string_view digest : assets.script_digests) {
    sources += ' ';
    sources += digest;
  }
  for (const InlineScriptDigests& page : assets.inline_digests) {
    if (page.page != page_path) {
      continue;
    }
    for (std::string_view digest : page.digests) {
      sources += ' ';
      sources += digest;
    }
  }
  std::string policy(generated::kBuildConfig.csp);
  if (sources.empty()) {
    return policy;
  }
  constexpr std::string_view kDirective = "script-src";
  size_t at = policy.find(kDirective);
  // Skips matches that do not start a directive. In "foo-script-src" the match is preceded by '-',
  // so the search moves on.
  while (at != std::string::npos && at != 0 && policy[at - 1] != ' ' && policy[at - 1] != ';') {
    at = policy.find(kDirective, at + 1);
  }
  if (at == std::string::npos) {
    // The policy has no script-src of its own, so a new directive with 'self' and the digests is
    // appended.
    return policy + "; script-src 'self'" + sources;
  }
  // Digests go at the end of the existing directive, before its ';' or at the end of the string:
  // "script-src 'self'; img-src *" with digests A and B becomes "script-src 'self' A B; img-src
  // *".
  const size_t end = policy.find(';', at);
  policy.insert(end == std::string::npos ? policy.size() : end, sources);
  return policy;
}

}  // namespace pavix::config
