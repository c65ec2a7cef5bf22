// What every page request costs: the page-file lookup, and the lookup plus whole-file
// decompression.
#if __has_include("config/app_context.h")
#include <benchmark/benchmark.h>

#include <string>

#include "config/app_context.h"

namespace {

using pavix::config::PageFile;

// Scans every page file with the extension and keeps the one with the largest raw_size; with >=,
// the later of equal sizes wins. The result is an empty string when no path ends with the
// extension.
std::string largest_file_path(std::string_view extension) {
  std::string best;
  size_t best_size = 0;
  for (const PageFile& file : pavix::config::page_files().files) {
    if (file.path.ends_with(extension) && file.raw_size >= best_size) {
      best = file.path;
      best_size = file.raw_size;
    }
  }
  return best;
}

// A hit on the largest script's path, timing the lookup alone.
void BM_PageFileLookup(benchmark::State& state) {
  const std::string path = largest_file_path(".js");
  for (auto _ : state) {
    benchmark::DoNotOptimize(pavix::config::find_page_file(path));
  }
}
BENCHMARK(BM_PageFileLookup);

// A path outside the table, timing the miss case of the same lookup.
void BM_PageFileLookupMiss(benchmark::State& state) {
  const std::string path = "/assets/index-missing.js";
  for (auto _ : state) {
    benchmark::DoNotOptimize(pavix::config::find_page_file(path));
  }
}
BENCHMARK(BM_PageFileLookupMiss);

// Each iteration does a lookup followed by a full decompression. bytes sums the decompressed
// sizes, so the reported throughput is in raw bytes. A failed decompression stops the benchmark.
void serve(benchmark::State& state, std::string_view extension) {
  const std::string path = largest_file_path(extension);
  size_t bytes = 0;
  for (auto _ : state) {
    const PageFile* file = pavix::config::find_page_file(path);
    auto body = pavix::config::decompress_page_file(*file);
    if (!body) {
      state.SkipWithError("page file does not decompress");
      return;
    }
    bytes += body->size();
    benchmark::DoNotOptimize(body->data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_ServeScript(benchmark::State& state) {
  serve(state, ".js");
}
BENCHMARK(BM_ServeScript)->Unit(benchmark::kMicrosecond);

void BM_ServeDocument(benchmark::State& state) {
  serve(state, ".html");
}
BENCHMARK(BM_ServeDocument)->Unit(benchmark::kMicrosecond);

// Uses a default-constructed permission set, window "main" and a local origin; the nullopt or
// rejection text is discarded.
void BM_PluginCommandCheck(benchmark::State& state) {
  const pavix::config::PagePermissions permissions;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        permissions.check_plugin_command("plugin:updater|check", "main", true));
  }
}
BENCHMARK(BM_PluginCommandCheck);

}  // namespace
#endif
