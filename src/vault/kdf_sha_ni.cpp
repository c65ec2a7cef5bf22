// PBKDF2 iterations on the x86 SHA extensions. A U value is a 32-byte message after a 64-byte key
// block, so its block is the previous digest words, a fixed padding word and the bit length 768;
// digests never leave the registers between the two compressions of an iteration.
#include "vault/kdf_rounds.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <cstdio>
#include <cstdlib>


namespace pavix::kdf_rounds {

#if defined(__x86_64__)

namespace {

alignas(16) constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

#define PAVIX_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// Lanes (h0 h1 h2 h3), (h4 h5 h6 h7) to the instructions' (ABEF, CDGH) layout.
PAVIX_SHA_TARGET inline void to_abef_cdgh(__m128i& s0, __m128i& s1) {
  __m128i badc = _mm_shuffle_epi32(s0, 0xB1);
  __m128i hgfe = _mm_shuffle_epi32(s1, 0x1B);
  s0 = _mm_alignr_epi8(badc, hgfe, 8);
  s1 = _mm_blend_epi16(hgfe, badc, 0xF0);
}

// Back from (ABEF, CDGH) to lanes (h0 h1 h2 h3), (h4 h5 h6 h7).
PAVIX_SHA_TARGET inline void from_abef_cdgh(__m128i& s0, __m128i& s1) {
  __m128i abef = _mm_shuffle_epi32(s0, 0x1B);
  __m128i ghcd = _mm_shuffle_epi32(s1, 0xB1);
  s0 = _mm_blend_epi16(abef, ghcd, 0xF0);
  s1 = _mm_alignr_epi8(ghcd, abef, 8);
}

// One compression of the message words w (numeric, lane 0 first) into the state (s0, s1).
PAVIX_SHA_TARGET inline void compress(__m128i& s0, __m128i& s1, __m128i w0, __m128i w1, __m128i w2,
                                      __m128i w3) {
  const __m128i abef_start = s0;
  const __m128i cdgh_start = s1;
  __m128i w[4] = {w0, w1, w2, w3};
#pragma GCC unroll 16
  for (int g = 0; g < 16; ++g) {
    __m128i& cur = w[g & 3];
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * g));
    __m128i msg = _mm_add_epi32(cur, k);
    s1 = _mm_sha256rnds2_epu32(s1, s0, msg);
    if (g >= 3 && g <= 14) {
      __m128i& next = w[(g + 1) & 3];
      next = _mm_add_epi32(next, _mm_alignr_epi8(cur, w[(g + 3) & 3], 4));
      next = _mm_sha256msg2_epu32(next, cur);
    }
    msg = _mm_shuffle_epi32(msg, 0x0E);
    s0 = _mm_sha256rnds2_epu32(s0, s1, msg);
    if (g >= 1 && g <= 12) {
      __m128i& previous = w[(g + 3) & 3];
      previous = _mm_sha256msg1_epu32(previous, cur);
    }
  }
  s0 = _mm_add_epi32(s0, abef_start);
  s1 = _mm_add_epi32(s1, cdgh_start);
}

}  // namespace

bool sha_extensions_available() {
  unsigned a = 0;
  unsigned b = 0;
  unsigned c = 0;
  unsigned d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) {
    return false;
  }
  const bool sse = (c & bit_SSSE3) != 0 && (c & bit_SSE4_1) != 0;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) {
    return false;
  }
  return sse && (b & bit_SHA) != 0;
}

PAVIX_SHA_TARGET void iterate_sha_extensions(const uint32_t inner[8], const uint32_t outer[8],
                                             uint32_t iterations, uint32_t acc[8]) {
  __m128i inner0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inner));
  __m128i inner1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inner + 4));
  __m128i outer0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(outer));
  __m128i outer1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(outer + 4));
  to_abef_cdgh(inner0, inner1);
  to_abef_cdgh(outer0, outer1);

  const __m128i padding = _mm_set_epi32(0, 0, 0, static_cast<int>(0x80000000u));
  const __m128i length = _mm_set_epi32(768, 0, 0, 0);
  __m128i u0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc));
  __m128i u1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + 4));
  __m128i acc0 = u0;
  __m128i acc1 = u1;
  for (uint32_t j = 1; j < iterations; ++j) {
    __m128i s0 = inner0;
    __m128i s1 = inner1;
    compress(s0, s1, u0, u1, padding, length);
    from_abef_cdgh(s0, s1);
    __m128i t0 = outer0;
    __m128i t1 = outer1;
    compress(t0, t1, s0, s1, padding, length);
    from_abef_cdgh(t0, t1);
    u0 = t0;
    u1 = t1;
    acc0 = _mm_xor_si128(acc0, u0);
    acc1 = _mm_xor_si128(acc1, u1);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(acc), acc0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + 4), acc1);
}

#else

bool sha_extensions_available() {
  return false;
}

void iterate_sha_extensions(const uint32_t*, const uint32_t*, uint32_t, uint32_t*) {
  std::fputs("pavix: SHA extensions used where there are none\n", stderr);
  std::abort();
}

#endif

}  // namespace pavix::kdf_rounds
