// The password blank test: exactly the Unicode White_Space characters count as blank.
#include "commands/blank_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

// U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000.
const char32_t kWhiteSpace[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                0x2029, 0x202F, 0x205F, 0x3000};

TEST(BlankText, EveryWhiteSpaceCharacterIsBlankAloneAndTogether) {
  EXPECT_TRUE(pavix::is_blank(""));
  std::string all;
  for (char32_t c : kWhiteSpace) {
    EXPECT_TRUE(pavix::is_blank(utf8(c))) << "U+" << std::hex << static_cast<uint32_t>(c);
    all += utf8(c);
  }
  EXPECT_TRUE(pavix::is_blank(all));
}

TEST(BlankText, EveryOtherCodePointIsContent) {
  // Walk the whole BMP and beyond: anything outside the list, alone, is not blank. This catches
  // both a missing entry and a range that runs one too far (U+200B, U+180E, U+FEFF).
  const std::u32string_view listed(kWhiteSpace, std::size(kWhiteSpace));
  for (char32_t c = 0; c < 0x11000; ++c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || listed.find(c) != std::u32string_view::npos) {
      continue;
    }
    ASSERT_FALSE(pavix::is_blank(utf8(c))) << "U+" << std::hex << static_cast<uint32_t>(c);
  }
}

TEST(BlankText, ContentBetweenWhiteSpaceIsNotBlank) {
  const std::string cases[] = {
      " a ",
      utf8(0x3000) + "x" + utf8(0x3000),
      "\t\n" + utf8(0x200B),       // zero-width space is no White_Space
      std::string("\xC0\xA0", 2),  // an overlong space is not a space
      std::string("\xE3\x80", 2),  // a truncated ideographic space
      "  \xFF",
  };
  for (const std::string& text : cases) {
    EXPECT_FALSE(pavix::is_blank(text)) << text;
  }
}

}  // namespace
