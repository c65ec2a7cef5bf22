// The iteration loop of PBKDF2-HMAC-SHA-256 after U1, in two forms: OpenSSL's block function on
// saved states, and SHA extensions with every state kept in registers.
#pragma once

#include <cstdint>

namespace pavix::kdf_rounds {

// inner, outer: chaining states after the HMAC pad blocks. acc holds U1 on entry (as state
// words) and U1 xor ... xor U_iterations on return.
void iterate_block_function(const uint32_t inner[8], const uint32_t outer[8], uint32_t iterations,
                            uint32_t acc[8]);

// Whether this processor has the SHA extensions (and the SSE levels they need).
bool sha_extensions_available();
void iterate_sha_extensions(const uint32_t inner[8], const uint32_t outer[8], uint32_t iterations,
                            uint32_t acc[8]);

}  // namespace pavix::kdf_rounds
