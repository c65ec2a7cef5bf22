// Sealing and opening whole vaults of 1,000 to 50,000 rows x 6 columns under a session key:
// serialise, AES-256-GCM, Base64 and the pretty record, and back. The cost should grow linearly.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "commands/session_key.h"
#include "vault/vault_file.h"

namespace {

std::vector<pavix::Group> generated_vault(int rows) {
  pavix::Group group;
  group.id = "bench-group";
  group.name = "ベンチマーク";
  const char* names[] = {"サービス", "user", "パスワード", "URL", "備考", "tag"};
  for (int c = 0; c < 6; ++c) {
    group.columns.push_back({"col-" + std::to_string(c), names[c], c == 2});
  }
  group.rows.reserve(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    pavix::Row row;
    row.id = "row-" + std::to_string(r);
    const std::string n = std::to_string(r);
    row.cells["col-0"] = "サービス " + n;
    row.cells["col-1"] = "user" + n + "@example.com";
    row.cells["col-2"] = "p@ss\"" + n + "\\w0rd";
    row.cells["col-3"] = "https://example.com/login?id=" + n;
    row.cells["col-4"] = "メモ: 二段階認証あり / line\nbreak " + n;
    row.cells["col-5"] = "tag-" + std::to_string(r % 17);
    group.rows.push_back(std::move(row));
  }
  return {group};
}

pavix::SessionKey bench_key() {
  pavix::SessionKey key;
  for (std::size_t i = 0; i < pavix::SessionKey::kSize; ++i) {
    key.bytes()[i] = static_cast<uint8_t>(i * 7 + 3);
  }
  return key;
}

void BM_SealVault(benchmark::State& state) {
  const auto groups = generated_vault(static_cast<int>(state.range(0)));
  const pavix::SessionKey key = bench_key();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = pavix::seal_groups(key, groups);
    bytes = text->size();
    benchmark::DoNotOptimize(text->data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SealVault)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_OpenVault(benchmark::State& state) {
  const auto groups = generated_vault(static_cast<int>(state.range(0)));
  const pavix::SessionKey key = bench_key();
  const std::string text = pavix::seal_groups(key, groups).value();
  for (auto _ : state) {
    auto opened = pavix::open_groups(key, text);
    if (!opened || opened->size() != 1) {
      state.SkipWithError("the vault did not open");
      break;
    }
    benchmark::DoNotOptimize(opened->data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OpenVault)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
