// PBKDF2-HMAC-SHA-256 over precomputed pad states: after U1, every iteration is exactly two
// SHA-256 compressions, on the SHA extensions where the processor has them and otherwise with
// OpenSSL's block function on saved states.
#include "vault/kdf.h"

#include <openssl/sha.h>

#include <cstring>

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#define PAVIX_KDF_SSE2 1
#endif

#include "vault/kdf_rounds.h"
#include "vault/secure_wipe.h"

// SHA256_Init/Update/Final/Transform are deprecated in OpenSSL 3 but are the only public way to
// run the bare block function on a saved state; EVP cannot resume from a midstate per block.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace pavix {

namespace {

constexpr std::size_t kBlockSize = 64;

struct PadStates {
  SHA256_CTX inner;
  SHA256_CTX outer;
};

void prepare_pad_states(std::span<const uint8_t> password, PadStates& states) {
  uint8_t key[kBlockSize] = {};
  if (password.size() > kBlockSize) {
    SHA256(password.data(), password.size(), key);
  } else if (!password.empty()) {
    std::memcpy(key, password.data(), password.size());
  }
  uint8_t pad[kBlockSize];
  for (std::size_t i = 0; i < kBlockSize; ++i) {
    pad[i] = key[i] ^ 0x36;
  }
  SHA256_Init(&states.inner);
  SHA256_Update(&states.inner, pad, kBlockSize);
  for (std::size_t i = 0; i < kBlockSize; ++i) {
    pad[i] = key[i] ^ 0x5c;
  }
  SHA256_Init(&states.outer);
  SHA256_Update(&states.outer, pad, kBlockSize);
  secure_wipe(key, sizeof key);
  secure_wipe(pad, sizeof pad);
}

void store_be32(uint8_t* out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v >> 24);
  out[1] = static_cast<uint8_t>(v >> 16);
  out[2] = static_cast<uint8_t>(v >> 8);
  out[3] = static_cast<uint8_t>(v);
}

uint32_t load_be32(const uint8_t* in) {
  return (uint32_t{in[0]} << 24) | (uint32_t{in[1]} << 16) | (uint32_t{in[2]} << 8) | in[3];
}

#ifdef PAVIX_KDF_SSE2
// Byte order of each 32-bit lane reversed, with SSE2 only.
inline __m128i bswap32x4(__m128i v) {
  v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
  return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}
#endif

// The state words as the big-endian digest bytes at the start of the block. Whole 16-byte
// stores, so the block function's 16-byte loads are forwarded from them without a stall.
inline void store_state(uint8_t* out, const SHA256_CTX& ctx) {
#ifdef PAVIX_KDF_SSE2
  __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ctx.h));
  __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ctx.h + 4));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bswap32x4(lo));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), bswap32x4(hi));
#else
  for (std::size_t i = 0; i < 8; ++i) {
    store_be32(out + 4 * i, ctx.h[i]);
  }
#endif
}

}  // namespace

namespace kdf_rounds {

void iterate_block_function(const uint32_t inner[8], const uint32_t outer[8], uint32_t iterations,
                            uint32_t acc[8]) {
  // Each further U is hashed as one padded block whose tail (0x80, zeros, bit length 768)
  // never changes.
  uint8_t block[kBlockSize] = {};
  for (std::size_t i = 0; i < 8; ++i) {
    store_be32(block + 4 * i, acc[i]);
  }
  block[32] = 0x80;
  block[62] = 0x03;
  SHA256_CTX work{};
  for (uint32_t j = 1; j < iterations; ++j) {
    std::memcpy(work.h, inner, sizeof work.h);
    SHA256_Transform(&work, block);
    store_state(block, work);
    std::memcpy(work.h, outer, sizeof work.h);
    SHA256_Transform(&work, block);
    store_state(block, work);
    for (std::size_t i = 0; i < 8; ++i) {
      acc[i] ^= work.h[i];
    }
  }
  secure_wipe(block, sizeof block);
  secure_wipe(&work, sizeof work);
}

}  // namespace kdf_rounds

DerivedKey::DerivedKey(DerivedKey&& other) noexcept : bytes_(other.bytes_) {
  secure_wipe(std::span(other.bytes_));
}

DerivedKey& DerivedKey::operator=(DerivedKey&& other) noexcept {
  if (this != &other) {
    bytes_ = other.bytes_;
    secure_wipe(std::span(other.bytes_));
  }
  return *this;
}

DerivedKey::~DerivedKey() {
  secure_wipe(std::span(bytes_));
}

void pbkdf2_hmac_sha256(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                        uint32_t iterations, std::span<uint8_t, kDerivedKeySize> out,
                        Sha256Engine engine) {
  PadStates states;
  prepare_pad_states(password, states);

  // U1 = HMAC(password, salt || INT(1)).
  uint8_t u1[kDerivedKeySize];
  SHA256_CTX work = states.inner;
  const uint8_t block_index[4] = {0, 0, 0, 1};
  if (!salt.empty()) {
    SHA256_Update(&work, salt.data(), salt.size());
  }
  SHA256_Update(&work, block_index, sizeof block_index);
  SHA256_Final(u1, &work);
  work = states.outer;
  SHA256_Update(&work, u1, sizeof u1);
  SHA256_Final(u1, &work);

  uint32_t acc[8];
  for (std::size_t i = 0; i < 8; ++i) {
    acc[i] = load_be32(u1 + 4 * i);
  }
  const bool extensions = engine == Sha256Engine::Fastest && kdf_rounds::sha_extensions_available();
  if (extensions) {
    kdf_rounds::iterate_sha_extensions(states.inner.h, states.outer.h, iterations, acc);
  } else {
    kdf_rounds::iterate_block_function(states.inner.h, states.outer.h, iterations, acc);
  }

  for (std::size_t i = 0; i < 8; ++i) {
    store_be32(out.data() + 4 * i, acc[i]);
  }
  secure_wipe(acc, sizeof acc);
  secure_wipe(u1, sizeof u1);
  secure_wipe(&work, sizeof work);
  secure_wipe(&states, sizeof states);
}

void derive_key_into(std::string_view password, std::span<const uint8_t> salt,
                     std::span<uint8_t, kDerivedKeySize> out) {
  std::span<const uint8_t> password_bytes(reinterpret_cast<const uint8_t*>(password.data()),
                                          password.size());
  pbkdf2_hmac_sha256(password_bytes, salt, kKdfIterations, out, Sha256Engine::Fastest);
}

DerivedKey derive_key(std::string_view password, std::span<const uint8_t> salt) {
  DerivedKey key;
  derive_key_into(password, salt, key.bytes());
  return key;
}

}  // namespace pavix

#pragma GCC diagnostic pop
