// minisign public keys and signatures (Ed25519; the prehashed "ED" form and the legacy "Ed" form),
// read and verified with libsodium.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/updater/update_error.h"

namespace pavix::updater {

using KeyId = std::array<uint8_t, 8>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<uint8_t, 32> key{};
};

struct MinisignSignature {
  // "ED": the signature covers the BLAKE2b-512 digest of the file; "Ed": the file itself.
  bool prehashed = true;
  KeyId key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;
  // Covers the signature followed by the trusted comment.
  std::array<uint8_t, 64> global_signature{};
};

// The text of a public-key file: an optional "untrusted comment:" line, then the key line.
UpdateResult<MinisignPublicKey> parse_public_key(std::string_view file_text);
// The configured form: standard Base64 of the public-key file.
UpdateResult<MinisignPublicKey> decode_public_key_setting(std::string_view base64_file);

// The four lines of a ".minisig" file.
UpdateResult<MinisignSignature> parse_signature(std::string_view file_text);
// The manifest's form: standard Base64 of the ".minisig" file.
UpdateResult<MinisignSignature> decode_signature_setting(std::string_view base64_file);

// Succeeds only when the key ids match, the signature covers message and the trusted
// comment is covered by the global signature.
UpdateResult<void> verify_signature(const MinisignPublicKey& key, const MinisignSignature& sig,
                                    std::string_view message);

// Standard Base64 with padding, the whole text; false when it is not.
bool decode_base64(std::string_view text, std::string& out);

}  // namespace pavix::updater
