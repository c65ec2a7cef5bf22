// The JSON readers' fixed message texts; they reach the user inside error texts.
#pragma once

#include <string_view>

namespace pavix::json::messages {

// The four EOF texts name what was open when input ended; the string one also covers an
// unterminated escape or fewer than four hex digits left.
inline constexpr std::string_view kEofList = "EOF while parsing a list";
inline constexpr std::string_view kEofObject = "EOF while parsing an object";
inline constexpr std::string_view kEofString = "EOF while parsing a string";
inline constexpr std::string_view kEofValue = "EOF while parsing a value";
inline constexpr std::string_view kExpectedColon = "expected `:`";
inline constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
inline constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
inline constexpr std::string_view kExpectedIdent = "expected ident";
inline constexpr std::string_view kExpectedValue = "expected value";
inline constexpr std::string_view kInvalidEscape = "invalid escape";
inline constexpr std::string_view kInvalidNumber = "invalid number";
inline constexpr std::string_view kNumberOutOfRange = "number out of range";
inline constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
inline constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view kKeyMustBeString = "key must be a string";
inline constexpr std::string_view kLoneLeadingSurrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view kTrailingComma = "trailing comma";
inline constexpr std::string_view kTrailingCharacters = "trailing characters";
inline constexpr std::string_view kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
inline constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

// Pieces of the data messages: "missing field `x`", "invalid type: F, expected E", ...
inline constexpr std::string_view kMissingField = "missing field ";
inline constexpr std::string_view kDuplicateField = "duplicate field ";
// Followed by the found text, then kExpectedJoin and the expected text, e.g. "invalid type:
// integer `-1`, expected a string".
inline constexpr std::string_view kInvalidType = "invalid type: ";
inline constexpr std::string_view kInvalidValue = "invalid value: ";
// Unlike the other pieces, this one is followed by a bare decimal count.
inline constexpr std::string_view kInvalidLength = "invalid length ";
inline constexpr std::string_view kExpectedJoin = ", expected ";
inline constexpr std::string_view kAtLine = " at line ";
inline constexpr std::string_view kColumn = " column ";

// What was found.
inline constexpr std::string_view kFoundNull = "null";
// Those ending in a space are followed by the value in backticks, except kFoundString, which takes
// the escaped text in double quotes. Null, map and sequence stand alone.
inline constexpr std::string_view kFoundBoolean = "boolean ";
inline constexpr std::string_view kFoundInteger = "integer ";
inline constexpr std::string_view kFoundFloat = "floating point ";
inline constexpr std::string_view kFoundString = "string ";
inline constexpr std::string_view kFoundMap = "map";
inline constexpr std::string_view kFoundSequence = "sequence";

// What was expected.
inline constexpr std::string_view kExpectSequence = "a sequence";
inline constexpr std::string_view kExpectMap = "a map";
inline constexpr std::string_view kExpectString = "a string";
inline constexpr std::string_view kExpectBoolean = "a boolean";
// Integer type names, bare, as in "expected u8".
inline constexpr std::string_view kExpectU8 = "u8";
inline constexpr std::string_view kExpectU32 = "u32";
// Joined after kInvalidLength: "invalid length 5, expected fewer elements in array".
inline constexpr std::string_view kExpectFewerInArray = "fewer elements in array";

}  // namespace pavix::json::messages
