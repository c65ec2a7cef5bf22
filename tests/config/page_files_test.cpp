// The embedded page: every built file is served decompressed with its type, misses miss,
// and the policy's script digest is that of the served script.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "config/app_context.h"
#include "test_util.h"

namespace pavix::config {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::sha256_base64;

// Maps every regular file under PAVIX_PAGE_DIR, at any depth, to its bytes, keyed by its path
// relative to that directory with a leading slash and forward slashes, so assets/app.js becomes
// "/assets/app.js", the form the embedded table is looked up by.
std::map<std::string, std::vector<uint8_t>> built_page() {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(PAVIX_PAGE_DIR)) {
    if (entry.is_regular_file()) {
      const std::string path = "/" + fs::relative(entry.path(), PAVIX_PAGE_DIR).generic_string();
      files[path] = read_file(entry.path().string());
    }
  }
  return files;
}

// Picks the type by the first listed suffix the path ends with; a path with none of the four
// suffixes yields an empty string, so such a file passes only if it is embedded with an empty
// type.
std::string_view expected_type(std::string_view path) {
  const std::pair<std::string_view, std::string_view> types[] = {{".html", "text/html"},
                                                                 {".js", "text/javascript"},
                                                                 {".css", "text/css"},
                                                                 {".svg", "image/svg+xml"}};
  for (const auto& [extension, type] : types) {
    if (path.ends_with(extension)) {
      return type;
    }
  }
  return "";
}

// Returns the src of the first script tag with a double-quoted src in the built index.html, or an
// empty string when there is none; at() throws if the build has no /index.html.
std::string script_path(const std::map<std::string, std::vector<uint8_t>>& page) {
  const std::vector<uint8_t>& html = page.at("/index.html");
  const std::string text(html.begin(), html.end());
  std::smatch match;
  if (!std::regex_search(text, match, std::regex("<script[^>]*src=\"([^\"]+)\""))) {
    return "";
  }
  return match[1];
}

TEST(PageFilesTest, EveryBuiltFileIsServedAsBuilt) {
  const auto page = built_page();
  // Equal counts, together with every built path being found below, tie the embedded table to the
  // whole build rather than to a part of it.
  ASSERT_EQ(page_files().files.size(), page.size());
  for (const auto& [path, bytes] : page) {
    const PageFile* file = find_page_file(path);
    ASSERT_NE(file, nullptr) << path;
    EXPECT_EQ(file->path, path);
    EXPECT_EQ(file->content_type, expected_type(path)) << path;
    EXPECT_EQ(file->raw_size, bytes.size()) << path;
    // Each file must shrink under compression; one that compresses to its own size or larger fails
    // here.
    EXPECT_LT(file->compressed_size, file->raw_size) << path;
    EXPECT_EQ(page_files().find(path), file);
    const Result<std::vector<uint8_t>> served = decompress_page_file(*file);
    ASSERT_TRUE(served.has_value()) << path;
    EXPECT_EQ(*served, bytes) << path;
  }
}

TEST(PageFilesTest, PageIsDocumentScriptStyleAndIcon) {
  std::vector<std::string> kinds;
  for (const PageFile& file : page_files().files) {
    kinds.emplace_back(file.path);
  }
  // Exactly four entries: the two fixed paths below plus one script and one stylesheet directly
  // under /assets/, since [^/]+ rejects subdirectories.
  ASSERT_EQ(kinds.size(), 4u);
  EXPECT_NE(find_page_file("/index.html"), nullptr);
  EXPECT_NE(find_page_file("/icon.svg"), nullptr);
  size_t scripts = 0;
  size_t styles = 0;
  for (const std::string& path : kinds) {
    scripts += std::regex_match(path, std::regex("/assets/[^/]+\\.js")) ? 1 : 0;
    styles += std::regex_match(path, std::regex("/assets/[^/]+\\.css")) ? 1 : 0;
  }
  EXPECT_EQ(scripts, 1u);
  EXPECT_EQ(styles, 1u);
}

TEST(PageFilesTest, RealPageIsEmbeddedWhereItCanBeBuilt) {
  // Without the vite binary the real page cannot be built, so the check runs only where it can;
  // when it runs, any embedded path containing index-fallback fails it.
  if (!fs::exists(PAVIX_SOURCE_DIR "/ui/node_modules/.bin/vite")) {
    GTEST_SKIP() << "the page tools are not installed, so the stand-in page is embedded";
  }
  for (const PageFile& file : page_files().files) {
    EXPECT_EQ(file.path.find("index-fallback"), std::string_view::npos)
        << "the page build failed and the stand-in page was embedded";
  }
}

TEST(PageFilesTest, UnknownPathsMiss) {
  const char* misses[] = {"",
                          "/",
                          "index.html",
                          "/index.htm",
                          "/INDEX.HTML",
                          "/index.html/",
                          "//index.html",
                          "/assets/",
                          "/assets/x.js",
                          "/icon.svg?v=1",
                          "/../index.html",
                          "/index.html#top",
                          "/icon.sv"};
  // Lookup is an exact, case-sensitive match on the whole key: no trailing or doubled slash,
  // query, fragment, dot segment or missing leading slash is normalised away, and the empty key
  // misses too.
  for (const char* path : misses) {
    EXPECT_EQ(find_page_file(path), nullptr) << path;
    EXPECT_EQ(page_files().find(path), nullptr) << path;
  }
  // A key that shares the table's only candidate slot must still miss on the comparison.
  const std::string with_nul("/index.html\0", 12);
  EXPECT_EQ(find_page_file(with_nul), nullptr);
}

TEST(PageFilesTest, ScriptDigestIsTheServedScriptsHash) {
  const auto page = built_page();
  const std::string script = script_path(page);
  ASSERT_FALSE(script.empty()) << "index.html loads no script";
  const PageFile* file = find_page_file(script);
  ASSERT_NE(file, nullptr) << script;
  const Result<std::vector<uint8_t>> served = decompress_page_file(*file);
  ASSERT_TRUE(served.has_value());

  const PageFiles& assets = page_files();
  ASSERT_EQ(assets.script_digests.size(), 1u);
  // The entry is quoted with its algorithm prefix: 8 characters of 'sha256- plus 44 Base64
  // characters for the 32-byte digest plus the closing quote give the 53 checked below.
  const std::string expected = "'sha256-" + sha256_base64(*served) + "'";
  EXPECT_EQ(assets.script_digests[0], expected);
  EXPECT_EQ(assets.script_digests[0].size(), 53u);

  // One inline entry for /index.html with no digests, so the script-src of its header carries the
  // file digest alone.
  ASSERT_EQ(assets.inline_digests.size(), 1u);
  EXPECT_EQ(assets.inline_digests[0].page, "/index.html");
  EXPECT_TRUE(assets.inline_digests[0].digests.empty());

  EXPECT_EQ(csp_header_for("/index.html"),
            "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
            "script-src 'self' " +
                expected);
}

TEST(PageFilesTest, DamagedBytesAreAnErrorNotAShortFile) {
  const PageFile* original = find_page_file("/index.html");
  ASSERT_NE(original, nullptr);
  // The compressed bytes are copied so that each damaged PageFile below points into this vector,
  // which outlives the loop.
  std::vector<uint8_t> bytes(original->compressed,
                             original->compressed + original->compressed_size);

  struct Case {
    const char* what;
    size_t keep;
    size_t raw_size;
  };
  // Each case keeps the file's path and type but cuts the stream or misstates its raw size by one;
  // decompression must fail outright rather than return a shorter or longer buffer.
  const Case cases[] = {
      {"truncated stream", bytes.size() / 2, original->raw_size},
      {"recorded size too large", bytes.size(), original->raw_size + 1},
      {"recorded size too small", bytes.size(), original->raw_size - 1},
      {"empty stream", 0, original->raw_size},
  };
  for (const Case& c : cases) {
    const PageFile damaged{original->path, original->content_type, bytes.data(), c.keep,
                           c.raw_size};
    EXPECT_FALSE(decompress_page_file(damaged).has_value()) << c.what;
  }
}

}  // namespace
}  // namespace pavix::config
