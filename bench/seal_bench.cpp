// Sealing and opening whole vaults of 1,000 to 50,000 rows x 6 columns under a session key:
// serialise, AES-256-GCM, Base64 and the pretty record, and back. The cost should grow linearly.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "commands/session_key.h"
#include "vault/vault_file.h"
#include "vault_fixture.h"

namespace {

using pavix_bench::generated_vault;

pavix::SessionKey bench_key() {
  pavix::SessionKey key;
  for (std::size_t i = 0; i < pavix::SessionKey::kSize; ++i) {
    key.bytes()[i] = static_cast<uint8_t>(i * 7 + 3);
  }
  return key;
}

void BM_SealVault(benchmark::State& state) {
  const auto groups = generated_vault(state.range(0));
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
BENCHMARK(BM_SealVault)->Apply(pavix_bench::vault_sizes);

void BM_OpenVault(benchmark::State& state) {
  const auto groups = generated_vault(state.range(0));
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
BENCHMARK(BM_OpenVault)->Apply(pavix_bench::vault_sizes);

}  // namespace
