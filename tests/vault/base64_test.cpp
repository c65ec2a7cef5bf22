// The Base64 codec against the reference cases and the decoder's precedence rules.
#include "vault/base64.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "vault_test_support.h"

namespace pavix {
namespace {

using testing::as_bytes;
using testing::read_bytes;
using testing::to_hex;

struct FixtureCase {
  std::string id;
  std::string input;
  std::string expected;  // "OK ..." or "ERR ..."
};

std::vector<FixtureCase> load_family(const std::string& family) {
  const std::filesystem::path dir = std::filesystem::path(PAVIX_FIXTURES_DIR) / "readers" / family;
  std::vector<FixtureCase> cases;
  std::istringstream index(read_bytes(dir / "index.tsv"));
  for (std::string line; std::getline(index, line);) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::string id = line.substr(0, line.find('\t'));
    std::string expected = read_bytes(dir / (id + ".out"));
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) {
      expected.pop_back();
    }
    cases.push_back({id, read_bytes(dir / (id + ".in")), expected});
  }
  return cases;
}

// The answer of base64_decode; decoding in the text's own buffer or into a string must give the
// same one.
std::string decode_answer(std::string_view text) {
  auto decoded = base64_decode(text);
  std::string buffer(text);
  auto in_place = base64_decode_in_place(buffer);
  auto to_string = base64_decode_to_string(text);
  const std::string answer = decoded ? "OK " + to_hex(*decoded) : "ERR " + decoded.error().text();
  EXPECT_EQ(in_place ? "OK " + to_hex(as_bytes(buffer)) : "ERR " + in_place.error().text(), answer)
      << "in place: \"" << text << '"';
  EXPECT_EQ(to_string ? "OK " + to_hex(as_bytes(*to_string)) : "ERR " + to_string.error().text(),
            answer)
      << "to a string: \"" << text << '"';
  return answer;
}

TEST(Base64Fixtures, DecodeAnswersEveryReferenceCase) {
  auto cases = load_family("base64-decode");
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    EXPECT_EQ(decode_answer(c.input), c.expected) << c.id;
  }
}

TEST(Base64Fixtures, EncodeAnswersEveryReferenceCase) {
  auto cases = load_family("base64-encode");
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    EXPECT_EQ("OK " + base64_encode(as_bytes(c.input)), c.expected) << c.id;
  }
}

TEST(Base64, DecoderFaultsAndTheirPrecedence) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"", "OK "},
      {"QUJD", "OK 414243"},
      {"QUI=", "OK 4142"},
      {"QQ==", "OK 41"},
      // A line break inside the text names byte 10 at its offset.
      {"QUJD\nQUJD", "ERR Invalid symbol 10, offset 4."},
      // The 16-byte salt without its padding.
      {"AAECAwQFBgcICQoLDA0ODw", "ERR Invalid padding"},
      {"QUJDQ", "ERR Invalid input length: 5"},
      // A stray last byte is reported before an earlier bad symbol.
      {"*UJD\n", "ERR Invalid symbol 10, offset 4."},
      {"*UJDQ", "ERR Invalid symbol 42, offset 0."},
      // Padding followed by a symbol inside the last quad names the first "=".
      {"QQ=Q", "ERR Invalid symbol 61, offset 2."},
      {"Q=", "ERR Invalid symbol 61, offset 1."},
      {"QQ=", "ERR Invalid padding"},
      {"QUJ-", "ERR Invalid symbol 45, offset 3."},
      {"QUJ_", "ERR Invalid symbol 95, offset 3."},
      // A bad symbol beats bad unused bits and bad padding.
      {"QR-", "ERR Invalid symbol 45, offset 2."},
      {"QR=", "ERR Invalid padding"},
      {"QR==", "ERR Invalid last symbol 82, offset 1."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_answer(c.input), c.expected) << '"' << c.input << '"';
  }
}

TEST(Base64, RoundTripsEveryLengthAndEveryByte) {
  std::mt19937 rng(12345);
  for (std::size_t length = 0; length <= 70; ++length) {
    std::vector<uint8_t> bytes(length);
    for (auto& b : bytes) {
      b = static_cast<uint8_t>(rng());
    }
    std::string text = base64_encode(bytes);
    EXPECT_EQ(text.size(), (length + 2) / 3 * 4);
    auto decoded = base64_decode(text);
    ASSERT_TRUE(decoded) << length << ": " << decoded.error().text();
    EXPECT_EQ(*decoded, bytes) << length;
  }
  std::vector<uint8_t> all(256);
  for (std::size_t i = 0; i < all.size(); ++i) {
    all[i] = static_cast<uint8_t>(i);
  }
  EXPECT_EQ(base64_decode(base64_encode(all)).value(), all);
}

// Long texts are decoded 32 symbols at a time where the machine allows: every byte value planted
// anywhere in such a text, near block edges included, must be named exactly as a short text
// names it, and clean texts of every length around the blocks must decode in all three ways.
TEST(Base64, LongTextsNameTheirFirstFaultAndDecodeInEveryWay) {
  std::mt19937 rng(777);
  std::vector<uint8_t> bytes(300);
  for (auto& b : bytes) {
    b = static_cast<uint8_t>(rng());
  }
  const std::string clean = base64_encode(bytes);
  for (std::size_t length = 0; length <= bytes.size(); length += 3) {
    const std::string text = clean.substr(0, length / 3 * 4);
    EXPECT_EQ(decode_answer(text), "OK " + to_hex(std::span(bytes).first(length))) << length;
  }
  for (int symbol = 0; symbol < 256; ++symbol) {
    if (std::string_view(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
            .find(static_cast<char>(symbol)) != std::string_view::npos ||
        symbol == '=') {
      continue;
    }
    for (std::size_t offset : {0u, 1u, 31u, 32u, 33u, 63u, 64u, 200u, 351u, 352u, 383u}) {
      std::string text = clean;
      text[offset] = static_cast<char>(symbol);
      // A second fault further on must not be the one named.
      text[offset + 9] = '*';
      EXPECT_EQ(decode_answer(text), "ERR Invalid symbol " + std::to_string(symbol) + ", offset " +
                                         std::to_string(offset) + ".")
          << symbol << " at " << offset;
    }
  }
  // Padding inside the text is a fault of its own symbol.
  std::string padded = clean;
  padded[100] = '=';
  EXPECT_EQ(decode_answer(padded), "ERR Invalid symbol 61, offset 100.");
}

}  // namespace
}  // namespace pavix
