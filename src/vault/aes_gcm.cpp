// AES-256-GCM through OpenSSL's EVP interface.
#include "vault/aes_gcm.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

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

namespace {

// Encrypts size bytes from in to out (which may be in) and writes the tag after them.
void seal_into(std::span<const uint8_t, kAesKeySize> key, std::span<const uint8_t, kNonceSize> nonce,
               const uint8_t* in, std::size_t size, uint8_t* out) {
  CipherCtx ctx = new_ctx();
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1) {
    fatal("encryption set-up");
  }
  if (!run_slices(ctx.get(), true, in, size, out)) {
    fatal("encryption");
  }
  int final_len = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), out + size, &final_len) != 1 || final_len != 0) {
    fatal("encryption");
  }
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          out + size) != 1) {
    fatal("tag");
  }
}

// Decrypts the ciphertext before the tag from sealed to out (which may be sealed); false
// when the tag does not match, out then holding bytes that must not be used.
bool open_into(std::span<const uint8_t, kAesKeySize> key, std::span<const uint8_t, kNonceSize> nonce,
               const uint8_t* sealed, std::size_t size, uint8_t* out) {
  CipherCtx ctx = new_ctx();
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1) {
    fatal("decryption set-up");
  }
  // EVP takes the expected tag before the final step and compares it in constant time there.
  uint8_t tag[kTagSize];
  std::copy_n(sealed + size, kTagSize, tag);
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) != 1) {
    fatal("tag");
  }
  bool opened = run_slices(ctx.get(), false, sealed, size, out);
  int final_len = 0;
  return opened && EVP_DecryptFinal_ex(ctx.get(), out + size, &final_len) == 1;
}

bool sealed_size_ok(std::size_t size) {
  return size >= kTagSize && size <= kMaxSealedSize;
}

}  // namespace

AesGcmSealer::AesGcmSealer(std::span<const uint8_t, kAesKeySize> key,
                           std::span<const uint8_t, kNonceSize> nonce)
    : ctx_(new_ctx().release()) {
  auto* ctx = static_cast<EVP_CIPHER_CTX*>(ctx_);
  if (EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1) {
    fatal("encryption set-up");
  }
}

AesGcmSealer::~AesGcmSealer() {
  EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(ctx_));
}

void AesGcmSealer::update(std::span<const uint8_t> in, uint8_t* out) {
  if (!run_slices(static_cast<EVP_CIPHER_CTX*>(ctx_), true, in.data(), in.size(), out)) {
    fatal("encryption");
  }
}

std::array<uint8_t, kTagSize> AesGcmSealer::finish() {
  auto* ctx = static_cast<EVP_CIPHER_CTX*>(ctx_);
  std::array<uint8_t, kTagSize> tag{};
  int final_len = 0;
  if (EVP_EncryptFinal_ex(ctx, tag.data(), &final_len) != 1 || final_len != 0) {
    fatal("encryption");
  }
  if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag.data()) != 1) {
    fatal("tag");
  }
  return tag;
}

Result<std::vector<uint8_t>> aes_gcm_seal(std::span<const uint8_t, kAesKeySize> key,
                                          std::span<const uint8_t, kNonceSize> nonce,
                                          std::span<const uint8_t> plaintext) {
  if (plaintext.size() > kMaxPlaintextSize) {
    return std::unexpected(AppError::crypto(texts::kSealFailed));
  }
  std::vector<uint8_t> sealed(plaintext.size() + kTagSize);
  seal_into(key, nonce, plaintext.data(), plaintext.size(), sealed.data());
  return sealed;
}

Result<void> aes_gcm_seal_in_place(std::span<const uint8_t, kAesKeySize> key,
                                   std::span<const uint8_t, kNonceSize> nonce,
                                   std::string& buffer) {
  const std::size_t size = buffer.size();
  if (size > kMaxPlaintextSize) {
    return std::unexpected(AppError::crypto(texts::kSealFailed));
  }
  buffer.resize(size + kTagSize);
  auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
  seal_into(key, nonce, bytes, size, bytes);
  return {};
}

Result<std::string> aes_gcm_open(std::span<const uint8_t, kAesKeySize> key,
                                 std::span<const uint8_t, kNonceSize> nonce,
                                 std::span<const uint8_t> sealed) {
  if (!sealed_size_ok(sealed.size())) {
    return std::unexpected(AppError::password_mismatch());
  }
  const std::size_t size = sealed.size() - kTagSize;
  std::string plaintext(size, '\0');
  if (!open_into(key, nonce, sealed.data(), size, reinterpret_cast<uint8_t*>(plaintext.data()))) {
    // EVP decrypts as it authenticates; bytes of a record that failed never leave here.
    secure_wipe(plaintext.data(), plaintext.size());
    return std::unexpected(AppError::password_mismatch());
  }
  return plaintext;
}

Result<void> aes_gcm_open_in_place(std::span<const uint8_t, kAesKeySize> key,
                                   std::span<const uint8_t, kNonceSize> nonce,
                                   std::string& buffer) {
  if (!sealed_size_ok(buffer.size())) {
    buffer.clear();
    return std::unexpected(AppError::password_mismatch());
  }
  const std::size_t size = buffer.size() - kTagSize;
  auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
  if (!open_into(key, nonce, bytes, size, bytes)) {
    secure_wipe(buffer.data(), buffer.size());
    buffer.clear();
    return std::unexpected(AppError::password_mismatch());
  }
  buffer.resize(size);
  return {};
}

}  // namespace pavix
