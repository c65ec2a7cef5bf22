// Walking arrays and objects: commas, closing brackets, the nesting limit and the
// invalid-type error for a value of the wrong kind.
#include "vault/json/json_found.h"
#include "vault/json/json_messages.h"
#include "vault/json/json_reader.h"

namespace pavix::json {

namespace msg = messages;

// After whitespace, only ':' is eaten. The end of the input and any other byte get different
// messages, both at the peeked position.
Parsed<> Reader::parse_object_colon() {
  const int c = parse_whitespace();
  if (c == ':') {
    eat();
    return {};
  }
  if (c == kEof) {
    return std::unexpected(peek_error(msg::kEofObject));
  }
  return std::unexpected(peek_error(msg::kExpectedColon));
}

Parsed<> Reader::enter_container() {
  // With depth_ at 127 the 128th level is still allowed, but with depth_ at 128 the next container
  // fails. A caller calls leave_container only after this has succeeded.
  if (depth_ + 1 > kMaxDepth) {
    return std::unexpected(peek_error(msg::kRecursionLimit));
  }
  ++depth_;
  return {};
}

// first belongs to the caller and starts true. Once it is cleared, each element must be preceded
// by a comma. The closing bracket is left for end_seq. "[1,]" eats the comma and fails at ']', "[1
// 2" fails at '2', and the end of the input fails. With first still true a leading ',' comes back
// as true, and the value parser then rejects it.
Parsed<bool> Reader::next_element(bool& first) {
  int c = parse_whitespace();
  if (c == ']') {
    return false;
  }
  if (c == ',' && !first) {
    eat();
    c = parse_whitespace();
  } else if (c != kEof) {
    if (!first) {
      return std::unexpected(peek_error(msg::kExpectedListCommaOrEnd));
    }
    first = false;
  } else {
    return std::unexpected(peek_error(msg::kEofList));
  }
  if (c == ']') {
    return std::unexpected(peek_error(msg::kTrailingComma));
  }
  if (c == kEof) {
    return std::unexpected(peek_error(msg::kEofValue));
  }
  return true;
}

// This mirrors next_element. true is returned only with '"' peeked, and the caller eats it.
// "{1:2}" fails with key-must-be-string, "{"a":1,}" fails with trailing-comma, and a leading ','
// reaches the key-must-be-string error.
Parsed<bool> Reader::next_key(bool& first) {
  int c = parse_whitespace();
  if (c == '}') {
    return false;
  }
  if (c == ',' && !first) {
    eat();
    c = parse_whitespace();
  } else if (c != kEof) {
    if (!first) {
      return std::unexpected(peek_error(msg::kExpectedObjectCommaOrEnd));
    }
    first = false;
  } else {
    return std::unexpected(peek_error(msg::kEofObject));
  }
  if (c == '"') {
    return true;
  }
  if (c == '}') {
    return std::unexpected(peek_error(msg::kTrailingComma));
  }
  if (c == kEof) {
    return std::unexpected(peek_error(msg::kEofValue));
  }
  return std::unexpected(peek_error(msg::kKeyMustBeString));
}

// A comma here is eaten so it can be told apart: "…,]" reports a trailing comma, and any other
// byte after the comma reports trailing characters.
Parsed<> Reader::end_seq() {
  const int c = parse_whitespace();
  if (c == ']') {
    eat();
    return {};
  }
  if (c == ',') {
    eat();
    if (parse_whitespace() == ']') {
      return std::unexpected(peek_error(msg::kTrailingComma));
    }
    return std::unexpected(peek_error(msg::kTrailingCharacters));
  }
  if (c == kEof) {
    return std::unexpected(peek_error(msg::kEofList));
  }
  return std::unexpected(peek_error(msg::kTrailingCharacters));
}

// Unlike end_seq, a comma is not eaten, and the trailing-comma error points at the comma itself.
Parsed<> Reader::end_map() {
  const int c = parse_whitespace();
  if (c == '}') {
    eat();
    return {};
  }
  if (c == ',') {
    return std::unexpected(peek_error(msg::kTrailingComma));
  }
  if (c == kEof) {
    return std::unexpected(peek_error(msg::kEofObject));
  }
  return std::unexpected(peek_error(msg::kTrailingCharacters));
}

Parsed<> Reader::end() {
  if (parse_whitespace() != kEof) {
    return std::unexpected(peek_error(msg::kTrailingCharacters));
  }
  return {};
}

// A scalar is read whole so the message can name what was found, such as the integer 5 or the
// string text. A string is decoded into scratch_, which the destructor wipes. If the scalar itself
// is malformed, that syntax error is returned instead. Containers are named by their bracket
// alone.
Error Reader::peek_invalid_type(std::string_view expected) {
  Error err("");
  switch (peek()) {
    case 'n': {
      eat();
      if (auto ident = parse_ident("ull"); !ident) {
        return std::move(ident.error());
      }
      err = invalid_type(msg::kFoundNull, expected);
      break;
    }
    case 't':
    case 'f': {
      const bool value = peek() == 't';
      eat();
      if (auto ident = parse_ident(value ? "rue" : "alse"); !ident) {
        return std::move(ident.error());
      }
      err = invalid_type(found_bool(value), expected);
      break;
    }
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      const bool positive = peek() != '-';
      if (!positive) {
        eat();
      }
      auto number = parse_integer(positive);
      if (!number) {
        return std::move(number.error());
      }
      err = invalid_type(number->found(), expected);
      break;
    }
    case '"': {
      eat();
      if (auto text = parse_str(scratch_); !text) {
        return std::move(text.error());
      }
      err = invalid_type(found_string(scratch_), expected);
      break;
    }
    case '[': err = invalid_type(msg::kFoundSequence, expected); break;
    case '{': err = invalid_type(msg::kFoundMap, expected); break;
    default: return peek_error(msg::kExpectedValue);
  }
  // The invalid-type error carries no position of its own, so it takes the offset just past the
  // scalar that was read, or at the bracket for a container.
  fix_position(err);
  return err;
}

}  // namespace pavix::json
