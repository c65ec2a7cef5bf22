// Seal, encode and write in pieces of a fixed size.
#include "vault/sealed_file.h"

#include <algorithm>
#include <string>
#include <vector>

#include "commands/error_texts.h"
#include "vault/base64.h"
#include "vault/random.h"
#include "vault/record_json.h"

namespace pavix {

namespace {

// A multiple of 3, so that each piece's Base64 ends on a whole group and the pieces' encodings
// join into the encoding of the whole.
constexpr std::size_t kPiece = 48 * 1024;
static_assert(kPiece % 3 == 0);

}  // namespace

Result<void> write_sealed_record(const FileWriter& write, const SessionKey& key,
                                 std::span<const uint8_t, kNonceSize> nonce,
                                 std::string_view plaintext) {
  if (plaintext.size() > kMaxPlaintextSize) {
    return std::unexpected(AppError::crypto(texts::kSealFailed));
  }
  if (auto head = write(sealed_record_head(1, key.salt(), nonce)); !head) {
    return head;
  }
  AesGcmSealer sealer(key.key(), nonce);
  std::vector<uint8_t> sealed(kPiece + kTagSize);
  std::string encoded(base64_encoded_size(kPiece + kTagSize), '\0');
  const auto* bytes = reinterpret_cast<const uint8_t*>(plaintext.data());
  std::size_t done = 0;
  // The last piece, short or empty, goes out with the tag behind it.
  while (plaintext.size() - done > kPiece) {
    sealer.update({bytes + done, kPiece}, sealed.data());
    base64_encode_into({sealed.data(), kPiece}, encoded.data());
    if (auto piece = write({encoded.data(), base64_encoded_size(kPiece)}); !piece) {
      return piece;
    }
    done += kPiece;
  }
  const std::size_t last = plaintext.size() - done;
  sealer.update({bytes + done, last}, sealed.data());
  const auto tag = sealer.finish();
  std::copy(tag.begin(), tag.end(), sealed.data() + last);
  base64_encode_into({sealed.data(), last + kTagSize}, encoded.data());
  if (auto piece = write({encoded.data(), base64_encoded_size(last + kTagSize)}); !piece) {
    return piece;
  }
  return write(kSealedRecordTail);
}

Result<VaultStamp> write_sealed_file(const std::filesystem::path& target, const SessionKey& key,
                                     std::string_view plaintext) {
  if (plaintext.size() > kMaxPlaintextSize) {
    return std::unexpected(AppError::crypto(texts::kSealFailed));
  }
  const auto nonce = random_array<kNonceSize>();
  auto written = write_file_atomic_streamed(target, [&](const FileWriter& write) {
    return write_sealed_record(write, key, nonce, plaintext);
  });
  if (!written) {
    return std::unexpected(std::move(written.error()));
  }
  return stamp_of_sealing(key.salt(), nonce);
}

}  // namespace pavix
