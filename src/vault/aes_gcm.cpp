// AES-256-GCM through OpenSSL's EVP interface.
#include "vault/aes_gcm.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "commands/error_texts.h"
#include "vault/secure_wipe.h"

namespace pavix {

namespace {

// EVP takes int lengths; larger inputs go through in slices.
constexpr std::size_t kSlice = std::size_t{1} << 30;

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const {
    EVP_CIPHER_CTX_free(ctx);
  }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// EVP failures on valid arguments mean a broken library; the process cannot go on safely.
[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "pavix: AES-GCM %s failed\n", what);
  std::abort();
}

CipherCtx new_ctx() {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) {
    fatal("context allocation");
  }
  return ctx;
}

// Runs the cipher over in, writing the same number of bytes to out; false when EVP refuses.
bool run_slices(EVP_CIPHER_CTX* ctx, bool encrypt, const uint8_t* in, std::size_t size,
                uint8_t* out) {
  std::size_t done = 0;
  while (done < size) {
    int chunk = static_cast<int>(std::min(size - done, kSlice));
    int written = 0;
    int ok = encrypt ? EVP_EncryptUpdate(ctx, out + done, &written, in + done, chunk)
                     : EVP_DecryptUpdate(ctx, out + done, &written, in + done, chunk);
    if (ok != 1 || written != chunk) {
      return false;
    }
    done += static_cast<std::size_t>(chunk);
  }
  return true;
}

}  // namespace

Result<std::vector<uint8_t>> aes_gcm_seal(std::span<const uint8_t, kAesKeySize> key,
                                          std::span<const uint8_t, kNonceSize> nonce,
                                          std::span<const uint8_t> plaintext) {
  if (plaintext.size() > kMaxPlaintextSize) {
    return std::unexpected(AppError::crypto(texts::kSealFailed));
  }
  CipherCtx ctx = new_ctx();
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1) {
    fatal("encryption set-up");
  }
  std::vector<uint8_t> sealed(plaintext.size() + kTagSize);
  if (!run_slices(ctx.get(), true, plaintext.data(), plaintext.size(), sealed.data())) {
    fatal("encryption");
  }
  int final_len = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), sealed.data() + plaintext.size(), &final_len) != 1 ||
      final_len != 0) {
    fatal("encryption");
  }
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          sealed.data() + plaintext.size()) != 1) {
    fatal("tag");
  }
  return sealed;
}

Result<std::string> aes_gcm_open(std::span<const uint8_t, kAesKeySize> key,
                                 std::span<const uint8_t, kNonceSize> nonce,
                                 std::span<const uint8_t> sealed) {
  if (sealed.size() < kTagSize || sealed.size() > kMaxSealedSize) {
    return std::unexpected(AppError::password_mismatch());
  }
  const std::size_t size = sealed.size() - kTagSize;
  CipherCtx ctx = new_ctx();
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1) {
    fatal("decryption set-up");
  }
  // EVP takes the expected tag before the final step and compares it in constant time there.
  uint8_t tag[kTagSize];
  std::copy_n(sealed.data() + size, kTagSize, tag);
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) != 1) {
    fatal("tag");
  }
  std::string plaintext(size, '\0');
  auto* out = reinterpret_cast<uint8_t*>(plaintext.data());
  bool opened = run_slices(ctx.get(), false, sealed.data(), size, out);
  int final_len = 0;
  opened = opened && EVP_DecryptFinal_ex(ctx.get(), out + size, &final_len) == 1;
  if (!opened) {
    // EVP decrypts as it authenticates; bytes of a record that failed never leave here.
    secure_wipe(plaintext.data(), plaintext.size());
    return std::unexpected(AppError::password_mismatch());
  }
  return plaintext;
}

}  // namespace pavix
