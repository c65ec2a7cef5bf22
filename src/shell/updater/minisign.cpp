// Reading and verifying minisign keys and signatures.
#include "shell/updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "shell/updater/updater_texts.h"

namespace pavix::updater {
namespace {

// Matched without a trailing space, so any line that begins with these words counts as the
// untrusted comment; its text is never read.
constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
// The space is part of the prefix, so the kept trusted comment is everything after "trusted
// comment: ", untrimmed.
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// Splits on '\n' and drops one '\r' before it, so CRLF files parse too. Empty lines in the middle
// are kept, but a final newline adds none: "a\n\nb\n" gives "a", "", "b".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    if (nl == std::string_view::npos) {
      break;
    }
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

// Key errors are BadConfig because the key comes from the settings, not from the server.
std::unexpected<UpdateError> bad_key(std::string_view why) {
  return fail(UpdateErrorKind::BadConfig, std::string(texts::kBadPublicKey) + std::string(why));
}

std::unexpected<UpdateError> bad_signature(std::string_view why) {
  return fail(UpdateErrorKind::BadSignature, std::string(texts::kBadSignature) + std::string(why));
}

// The function-local static runs sodium_init once, even across worker threads, and caches the
// answer; a failed init is never retried, so every later verification fails.
bool ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

bool decode_base64(std::string_view text, std::string& out) {
  // Four Base64 characters decode to at most three bytes, so size / 4 * 3 plus three spare bytes
  // holds any result; out is shrunk to the decoded length on success.
  out.assign(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return false;
  }
  // With an end pointer passed, decoding may stop early at a character it cannot read; requiring
  // end to reach the last character makes trailing text fail.
  if (end != text.data() + text.size()) {
    return false;
  }
  out.resize(len);
  return true;
}

UpdateResult<MinisignPublicKey> parse_public_key(std::string_view file_text) {
  std::vector<std::string_view> lines = split_lines(file_text);
  size_t i = 0;
  // At most one leading untrusted comment is skipped; the key must be on the very next line.
  if (i < lines.size() && lines[i].starts_with(kUntrustedPrefix)) {
    ++i;
  }
  if (i >= lines.size()) {
    return bad_key("no key line");
  }
  std::string raw;
  if (!decode_base64(trim(lines[i]), raw)) {
    return bad_key("the key line is not Base64");
  }
  // 2 algorithm bytes, an 8-byte key id and the 32-byte key make 42, copied out from offsets 2 and
  // 10.
  if (raw.size() != 42) {
    return bad_key("the key has the wrong length");
  }
  if (raw[0] != 'E' || raw[1] != 'd') {
    return bad_key("the key is not an Ed25519 key");
  }
  // Trailing blank lines are allowed; any other text after the key is refused rather than ignored.
  for (size_t j = i + 1; j < lines.size(); ++j) {
    if (!trim(lines[j]).empty()) {
      return bad_key("unexpected text after the key line");
    }
  }
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw.data() + 2, key.key_id.size());
  std::memcpy(key.key.data(), raw.data() + 10, key.key.size());
  return key;
}

UpdateResult<MinisignPublicKey> decode_public_key_setting(std::string_view base64_file) {
  std::string text;
  if (!decode_base64(trim(base64_file), text)) {
    return bad_key("the setting is not Base64");
  }
  return parse_public_key(text);
}

UpdateResult<MinisignSignature> parse_signature(std::string_view file_text) {
  std::vector<std::string_view> lines = split_lines(file_text);
  // Dropping trailing blank lines first lets a file end in extra newlines while still requiring
  // exactly four real lines.
  while (!lines.empty() && trim(lines.back()).empty()) {
    lines.pop_back();
  }
  if (lines.size() != 4) {
    return bad_signature("expected four lines");
  }
  if (!lines[0].starts_with(kUntrustedPrefix)) {
    return bad_signature("the first line is not an untrusted comment");
  }
  std::string raw;
  // 2 algorithm bytes, an 8-byte key id and a 64-byte signature make 74.
  if (!decode_base64(trim(lines[1]), raw) || raw.size() != 74) {
    return bad_signature("the signature line is not a minisign signature");
  }
  MinisignSignature sig;
  // Any other two-byte tag is refused, so verify_signature only ever sees the two forms it
  // branches on.
  if (raw[0] == 'E' && raw[1] == 'D') {
    sig.prehashed = true;
  } else if (raw[0] == 'E' && raw[1] == 'd') {
    sig.prehashed = false;
  } else {
    return bad_signature("unknown signature algorithm");
  }
  std::memcpy(sig.key_id.data(), raw.data() + 2, sig.key_id.size());
  std::memcpy(sig.signature.data(), raw.data() + 10, sig.signature.size());
  if (!lines[2].starts_with(kTrustedPrefix)) {
    return bad_signature("the third line is not a trusted comment");
  }
  sig.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::string global;
  if (!decode_base64(trim(lines[3]), global) || global.size() != 64) {
    return bad_signature("the global signature line is not a signature");
  }
  std::memcpy(sig.global_signature.data(), global.data(), sig.global_signature.size());
  return sig;
}

UpdateResult<MinisignSignature> decode_signature_setting(std::string_view base64_file) {
  std::string text;
  if (!decode_base64(trim(base64_file), text)) {
    return bad_signature("not Base64");
  }
  return parse_signature(text);
}

UpdateResult<void> verify_signature(const MinisignPublicKey& key, const MinisignSignature& sig,
                                    std::string_view message) {
  if (!ensure_sodium()) {
    return fail(UpdateErrorKind::VerifyFailed, texts::kVerifyFailed);
  }
  // Compared first so a file signed with another key reports KeyMismatch rather than a generic
  // verification failure.
  if (key.key_id != sig.key_id) {
    return fail(UpdateErrorKind::KeyMismatch, texts::kKeyMismatch);
  }
  const auto* data = reinterpret_cast<const unsigned char*>(message.data());
  int verdict = 0;
  if (sig.prehashed) {
    // crypto_generichash_BYTES_MAX is 64, so this is the unkeyed 64-byte BLAKE2b digest of the
    // whole message.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data, message.size(), nullptr, 0);
    verdict = crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(),
                                          key.key.data());
  } else {
    verdict =
        crypto_sign_verify_detached(sig.signature.data(), data, message.size(), key.key.data());
  }
  if (verdict != 0) {
    return fail(UpdateErrorKind::VerifyFailed, texts::kVerifyFailed);
  }
  // Checked only after the file signature passes: the global signature covers the 64 signature
  // bytes followed by the comment text, so an edited comment fails here with its own message.
  std::string covered(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
  covered += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(covered.data()),
                                  covered.size(), key.key.data()) != 0) {
    return fail(UpdateErrorKind::VerifyFailed, texts::kTrustedCommentFailed);
  }
  return {};
}

}  // namespace pavix::updater
