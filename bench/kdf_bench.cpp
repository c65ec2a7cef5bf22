// derive_key beside OpenSSL's PKCS5_PBKDF2_HMAC and beside the floor of 1,200,000 bare SHA-256
// block compressions, in one run; derive_key reports its ratio to both as counters.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>

#include "vault/kdf.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// derive_key and OpenSSL's PBKDF2 both get this fixed salt and password, so their times compare
// the same work.
constexpr std::array<uint8_t, 16> kSalt = {0x8a, 0x11, 0x42, 0x07, 0xc3, 0x5e, 0x90, 0x2b,
                                           0x6d, 0xf4, 0x19, 0xa8, 0x33, 0x7c, 0xe5, 0x01};
constexpr const char* kPassword = "correct horse battery staple";

// This is twice the 600,000 iterations of openssl_pbkdf2, one inner and one outer compression per
// HMAC. It uses OpenSSL's deprecated low-level SHA256 calls, hence the silenced warnings. Only the
// first state word is kept alive, which is enough to stop the loop being elided.
void compression_floor() {
  SHA256_CTX ctx;
  SHA256_Init(&ctx);
  uint8_t block[64] = {1, 2, 3};
  for (int i = 0; i < 1200000; ++i) {
    SHA256_Transform(&ctx, block);
  }
  benchmark::DoNotOptimize(ctx.h[0]);
}

// Produces a 32-byte key with HMAC-SHA-256 and 600,000 iterations.
void openssl_pbkdf2() {
  uint8_t out[32];
  PKCS5_PBKDF2_HMAC(kPassword, static_cast<int>(std::char_traits<char>::length(kPassword)),
                    kSalt.data(), static_cast<int>(kSalt.size()), 600000, EVP_sha256(), sizeof out,
                    out);
  benchmark::DoNotOptimize(out[0]);
}

// Returns the fastest of runs timings; the starting value 1e9 is what comes back when runs is 0.
template <typename F>
double best_seconds(F f, int runs) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    f();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

// The fastest iteration is kept rather than the mean. For example, fastest 0.30 s against a floor
// of 0.25 s gives vs_sha256_floor 1.2.
void BM_DeriveKey(benchmark::State& state) {
  double fastest = 1e9;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    pavix::DerivedKey key = pavix::derive_key(kPassword, kSalt);
    benchmark::DoNotOptimize(key.bytes()[0]);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    fastest = std::min(fastest, took.count());
  }
  // The two peers measured in the same run (after the timed loop), each at its best of three,
  // against our best.
  const double floor = best_seconds(compression_floor, 3);
  const double openssl = best_seconds(openssl_pbkdf2, 3);
  state.counters["vs_sha256_floor"] = fastest / floor;
  state.counters["vs_openssl_pbkdf2"] = fastest / openssl;
}
BENCHMARK(BM_DeriveKey)->Unit(benchmark::kMillisecond);

void BM_OpenSslPkcs5Pbkdf2Hmac(benchmark::State& state) {
  for (auto _ : state) {
    openssl_pbkdf2();
  }
}
BENCHMARK(BM_OpenSslPkcs5Pbkdf2Hmac)->Unit(benchmark::kMillisecond);

void BM_Sha256Transform1200000(benchmark::State& state) {
  for (auto _ : state) {
    compression_floor();
  }
}
BENCHMARK(BM_Sha256Transform1200000)->Unit(benchmark::kMillisecond);

}  // namespace

#pragma GCC diagnostic pop
