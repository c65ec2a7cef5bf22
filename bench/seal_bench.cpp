// Sealing and opening whole vaults of 1,000 to 50,000 rows x 6 columns under a session key, as
// saving and loading do it without the file: serialise, AES-256-GCM and Base64 in pieces into the
// record, and back. The cost should grow linearly.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "commands/session_key.h"
#include "vault/aes_gcm.h"
#include "vault/record_json.h"
#include "vault/sealed_file.h"
#include "vault/sealed_record.h"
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

constexpr std::array<uint8_t, pavix::kNonceSize> kNonce{};

// The record save_groups writes for these groups, handed to take in the pieces the file's
// writes would get.
template <typename Take>
void seal_in_pieces(const pavix::SessionKey& key, const std::vector<pavix::Group>& groups,
                    Take&& take) {
  const std::string plaintext = pavix::groups_to_vec(groups);
  (void)pavix::write_sealed_record(
      [&](std::string_view piece) -> pavix::Result<void> {
        take(piece);
        return {};
      },
      key, kNonce, plaintext);
}

std::string sealed_text(const pavix::SessionKey& key, const std::vector<pavix::Group>& groups) {
  std::string text;
  seal_in_pieces(key, groups, [&](std::string_view piece) { text += piece; });
  return text;
}

void BM_SealVault(benchmark::State& state) {
  const auto groups = generated_vault(state.range(0));
  const pavix::SessionKey key = bench_key();
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    // Only the pieces' sizes are kept.
    seal_in_pieces(key, groups, [&](std::string_view piece) {
      bytes += piece.size();
      benchmark::DoNotOptimize(piece.data());
    });
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SealVault)->Apply(pavix_bench::vault_sizes);

void BM_OpenVault(benchmark::State& state) {
  const auto groups = generated_vault(state.range(0));
  const pavix::SessionKey key = bench_key();
  const std::string text = sealed_text(key, groups);
  for (auto _ : state) {
    // As loading reads "data.enc": the record where it lies, the plaintext, the groups.
    auto payload = pavix::parse_payload_view(text);
    auto plaintext = payload ? pavix::open_with_session_key(key, *payload) : pavix::Result<std::string>();
    auto opened = payload && plaintext ? pavix::groups_from_slice(*plaintext)
                                       : pavix::JsonResult<std::vector<pavix::Group>>();
    if (!payload || !plaintext || !opened || opened->size() != 1) {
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
