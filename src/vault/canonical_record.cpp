// The record's head, the ciphertext's symbols and its tail, matched a buffer at a time.
#include "vault/canonical_record.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

#include "vault/base64.h"
#include "vault/fresh_buffer.h"
#include "vault/record_json.h"
#include "vault/sealed_record.h"
#include "vault/regular_file.h"

namespace pavix {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::size_t kBlock = 16;
// Salt and nonce are 24 and 16 symbols; anything much longer is not the vault's own record.
constexpr std::size_t kMaxFieldSize = 64;

constexpr std::string_view kVersionAndSalt = "{\n  \"version\": 1,\n  \"salt\": \"";
constexpr std::string_view kNonce = "\",\n  \"nonce\": \"";
constexpr std::string_view kCiphertext = "\",\n  \"ciphertext\": \"";

bool is_symbol(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=';
}

// 16 bytes compared at once with the compiler's vector types, the width every 64-bit processor
// has (SSE2, NEON): the ciphertext is nearly the whole file, and a byte at a time would cost
// more than the read.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

Bytes16 splat(uint8_t c) {
  return Bytes16{} + c;
}

bool block_is_symbols(const uint8_t* p) {
  Bytes16 x;
  std::memcpy(&x, p, kBlock);
  // Comparisons give all-ones lanes where true; every operand is a vector of bytes, so that no
  // lane is widened.
  const Bytes16 letter = (Bytes16)(((x | splat(0x20)) - splat('a')) < splat(26));
  const Bytes16 digit = (Bytes16)((x - splat('0')) < splat(10));
  const Bytes16 sign = (Bytes16)(x == splat('+')) | (Bytes16)(x == splat('/')) |
                       (Bytes16)(x == splat('='));
  const Bytes16 ok = letter | digit | sign;
  uint64_t lanes[kBlock / 8];
  std::memcpy(lanes, &ok, kBlock);
  uint64_t all = ~uint64_t{0};
  for (const uint64_t lane : lanes) {
    all &= lane;
  }
  return all == ~uint64_t{0};
}

// Where the run of symbols from p ends (end when it reaches it).
const uint8_t* end_of_symbols(const uint8_t* p, const uint8_t* end) {
  while (static_cast<std::size_t>(end - p) >= kBlock && block_is_symbols(p)) {
    p += kBlock;
  }
  while (p < end && is_symbol(*p)) {
    ++p;
  }
  return p;
}

// The ciphertext's symbols, a run at a time; false ends the read.
using SymbolSink = std::function<bool(const uint8_t* begin, const uint8_t* end)>;

class Matcher {
 public:
  enum class Step { Head, Ciphertext, Tail };

  explicit Matcher(SymbolSink sink) : sink_(std::move(sink)) {}

  // Takes the next piece of the file; false as soon as the text cannot be canonical.
  bool feed(const uint8_t* p, const uint8_t* end) {
    while (p < end) {
      if (step_ == Step::Head) {
        head_.push_back(static_cast<char>(*p++));
        if (!head_is_possible()) {
          return false;
        }
        continue;
      }
      if (step_ == Step::Ciphertext) {
        const uint8_t* run_end = end_of_symbols(p, end);
        if (sink_ && run_end > p && !sink_(p, run_end)) {
          return false;
        }
        p = run_end;
        if (p < end) {
          step_ = Step::Tail;
        }
        continue;
      }
      tail_.push_back(static_cast<char>(*p++));
      if (!kSealedRecordTail.starts_with(tail_)) {
        return false;
      }
    }
    return true;
  }

  // Whether the head, up to the ciphertext's opening quote, is whole.
  bool head_complete() const {
    return step_ != Step::Head;
  }
  // Whether everything fed so far is a whole canonical record.
  bool complete() const {
    return step_ == Step::Tail && tail_ == kSealedRecordTail;
  }
  const std::string& salt() const {
    return salt_;
  }
  const std::string& nonce() const {
    return nonce_;
  }

 private:
  // How a part of the head meets the head read so far.
  enum class Part { Partial, Mismatch, Matched };

  static Part literal(std::string_view head, std::size_t& at, std::string_view text) {
    const std::size_t n = std::min(text.size(), head.size() - at);
    if (head.substr(at, n) != text.substr(0, n)) {
      return Part::Mismatch;
    }
    at += n;
    return n == text.size() ? Part::Matched : Part::Partial;
  }

  static Part field(std::string_view head, std::size_t& at, std::string* out) {
    const std::size_t begin = at;
    while (at < head.size() && is_symbol(static_cast<uint8_t>(head[at]))) {
      ++at;
    }
    if (at - begin > kMaxFieldSize) {
      return Part::Mismatch;
    }
    if (at == head.size()) {
      return Part::Partial;
    }
    if (out != nullptr) {
      out->assign(head.substr(begin, at - begin));
    }
    return Part::Matched;
  }

  // Whether the head so far can still begin a canonical record; when it is whole, the
  // ciphertext starts.
  bool head_is_possible() {
    const std::string_view head = head_;
    std::size_t at = 0;
    Part fit = literal(head, at, kVersionAndSalt);
    if (fit == Part::Matched) {
      fit = field(head, at, &salt_);
    }
    if (fit == Part::Matched) {
      fit = literal(head, at, kNonce);
    }
    if (fit == Part::Matched) {
      fit = field(head, at, &nonce_);
    }
    if (fit == Part::Matched) {
      fit = literal(head, at, kCiphertext);
    }
    if (fit != Part::Matched) {
      return fit == Part::Partial;
    }
    step_ = Step::Ciphertext;
    return true;
  }

  SymbolSink sink_;
  Step step_ = Step::Head;
  std::string head_;
  std::string salt_;
  std::string nonce_;
  std::string tail_;
};


// Feeds the whole file, no further than its size when opened plus the margin, through the
// matcher; false where it is not one canonical record or cannot be read.
bool match_file(const RegularFile& file, Matcher& matcher) {
  std::array<uint8_t, kBufferSize> buffer;
  std::size_t left = file.size + kGrowthMargin;
  while (left > 0) {
    auto read = read_fully(file.fd.get(), reinterpret_cast<char*>(buffer.data()),
                           std::min(left, buffer.size()));
    if (!read) {
      return false;
    }
    if (*read == 0) {
      return matcher.complete();
    }
    left -= *read;
    if (!matcher.feed(buffer.data(), buffer.data() + *read)) {
      return false;
    }
  }
  // More than the file held when opened: it grew while read, so let the general read decide.
  return false;
}

// Decodes the ciphertext's symbols as they come into one buffer. The last quad, which may carry
// padding, is held back until the end, so that each piece but the last decodes without it.
class StreamedDecoder {
 public:
  explicit StreamedDecoder(std::size_t symbols_at_most) {
    out_.resize_and_overwrite(symbols_at_most / 4 * 3 + 3, [](char* buffer, std::size_t size) {
      advise_huge_pages(buffer, size);
      return size;
    });
  }

  bool take(const uint8_t* begin, const uint8_t* end) {
    stage_.assign(held_);
    stage_.append(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
    const std::size_t total = stage_.size();
    const std::size_t hold = total < 4 ? total : total % 4 + 4;
    if (!decode(std::string_view(stage_).substr(0, total - hold))) {
      return false;
    }
    held_.assign(stage_, total - hold, hold);
    return true;
  }

  // The bytes, once the last symbols are decoded.
  std::optional<std::string> finish() {
    if (!decode(held_)) {
      return std::nullopt;
    }
    out_.resize(used_);
    return std::move(out_);
  }

 private:
  bool decode(std::string_view symbols) {
    if (symbols.empty()) {
      return true;
    }
    if (out_.size() - used_ < symbols.size() / 4 * 3 + 3) {
      return false;
    }
    auto decoded = base64_decode_into(symbols, out_.data() + used_);
    if (!decoded) {
      return false;
    }
    used_ += *decoded;
    return true;
  }

  std::string out_;
  std::size_t used_ = 0;
  std::string stage_;
  std::string held_;
};

}  // namespace

std::optional<VaultStamp> read_canonical_record_stamp(const std::filesystem::path& path) {
  auto file = open_regular_file(path);
  if (!file) {
    return std::nullopt;
  }
  Matcher matcher(nullptr);
  if (!match_file(*file, matcher)) {
    return std::nullopt;
  }
  return VaultStamp{matcher.salt(), matcher.nonce()};
}

std::optional<VaultStamp> read_canonical_head_stamp(const std::filesystem::path& path) {
  auto file = open_regular_file(path);
  if (!file) {
    return std::nullopt;
  }
  // The head with fields of the longest length still taken, and the ciphertext's first symbol.
  std::array<uint8_t, kVersionAndSalt.size() + kNonce.size() + kCiphertext.size() +
                          2 * kMaxFieldSize + 2>
      buffer;
  auto read = read_fully(file->fd.get(), reinterpret_cast<char*>(buffer.data()), buffer.size());
  if (!read) {
    return std::nullopt;
  }
  Matcher matcher(nullptr);
  if (!matcher.feed(buffer.data(), buffer.data() + *read) || !matcher.head_complete()) {
    return std::nullopt;
  }
  return VaultStamp{matcher.salt(), matcher.nonce()};
}

std::optional<OpenedRecord> open_canonical_record(const std::filesystem::path& path,
                                                  const SessionKey& key) {
  auto file = open_regular_file(path);
  if (!file) {
    return std::nullopt;
  }
  StreamedDecoder decoder(file->size + kGrowthMargin);
  Matcher matcher([&](const uint8_t* begin, const uint8_t* end) { return decoder.take(begin, end); });
  if (!match_file(*file, matcher)) {
    return std::nullopt;
  }
  auto sealed = decoder.finish();
  if (!sealed) {
    return std::nullopt;
  }
  auto plaintext = open_sealed_bytes(key, matcher.nonce(), std::move(*sealed));
  if (!plaintext) {
    return std::nullopt;
  }
  return OpenedRecord{std::move(*plaintext), VaultStamp{matcher.salt(), matcher.nonce()}};
}

}  // namespace pavix
