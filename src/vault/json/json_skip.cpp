// Skipping a value that no record field takes: checked for well-formedness, not kept.
#include "vault/json/json_messages.h"
#include "vault/json/json_reader.h"

namespace pavix::json {

namespace msg = messages;

// The loop returns at the closing quotation mark. Each other stop byte is either a backslash that
// starts an escape, which is checked and then scanning goes on, or a control byte, which fails.
// The end of the input fails with the unterminated-string error.
Parsed<> Reader::ignore_str() {
  for (;;) {
    skip_to_string_stop();
    if (index_ == size_) {
      return std::unexpected(error(msg::kEofString));
    }
    // skip_to_string_stop leaves index_ on the stop byte, so this byte is '"', '\\' or a control
    // byte below 0x20.
    const char c = data_[index_];
    if (c != '"' && c != '\\') {
      // A skipped string stops before its control character; one that is read, after it.
      return std::unexpected(error(msg::kControlCharacter));
    }
    // The quotation mark or backslash is eaten before it is told apart, so the escape check below
    // starts at the letter after the backslash.
    ++index_;
    if (c == '"') {
      return {};
    }
    if (auto escaped = ignore_escape(); !escaped) {
      return escaped;
    }
  }
}

// Called with the backslash already eaten. next_char consumes the escape letter, so an error here
// covers that letter. For example, "\q" is reported with the 'q' included.
Parsed<> Reader::ignore_escape() {
  const int c = next_char();
  switch (c) {
    case kEof: return std::unexpected(error(msg::kEofString));
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't': return {};
    case 'u': {
      // A skipped string is never used as text, so lone surrogates pass here.
      auto hex = decode_hex_escape();
      if (!hex) {
        return std::unexpected(std::move(hex.error()));
      }
      return {};
    }
    // Any letter outside the JSON escape set, such as 'x' or 'a', ends the skip.
    default: return std::unexpected(error(msg::kInvalidEscape));
  }
}

// Runs after any '-' has been eaten. The integer part must start with a digit, so "-" or "-x"
// fails on the consumed byte. peek_or_null gives 0 at the end of the input, which makes every
// digit test false there. "12.5e3" reads 1 and 2, goes to ignore_decimal at '.', and goes from
// there to ignore_exponent at 'e'.
Parsed<> Reader::ignore_integer() {
  const int first = next_char();
  if (first == '0') {
    // There can be only one leading zero.
    const int c = peek_or_null();
    // "0123" fails at the '1', while "0", "0.5" and "0e1" go on.
    if (c >= '0' && c <= '9') {
      return std::unexpected(peek_error(msg::kInvalidNumber));
    }
  } else if (first >= '1' && first <= '9') {
    while (peek_or_null() >= '0' && peek_or_null() <= '9') {
      eat();
    }
  } else {
    return std::unexpected(error(msg::kInvalidNumber));
  }
  const int c = peek_or_null();
  if (c == '.') {
    return ignore_decimal();
  }
  if (c == 'e' || c == 'E') {
    return ignore_exponent();
  }
  return {};
}

// Eats the '.' and needs at least one digit after it. "1." and "1.e5" fail at the byte peeked
// after the point.
Parsed<> Reader::ignore_decimal() {
  eat();
  bool any_digit = false;
  while (peek_or_null() >= '0' && peek_or_null() <= '9') {
    eat();
    any_digit = true;
  }
  if (!any_digit) {
    return std::unexpected(peek_error(msg::kInvalidNumber));
  }
  const int c = peek_or_null();
  if (c == 'e' || c == 'E') {
    return ignore_exponent();
  }
  return {};
}

// Eats the 'e' or 'E' and an optional sign, then needs one digit. "1e" and "1e+" fail. At the end
// of the input next_char does not advance, so the error points there.
Parsed<> Reader::ignore_exponent() {
  eat();
  if (peek_or_null() == '+' || peek_or_null() == '-') {
    eat();
  }
  const int first = next_char();
  if (first < '0' || first > '9') {
    return std::unexpected(error(msg::kInvalidNumber));
  }
  while (peek_or_null() >= '0' && peek_or_null() <= '9') {
    eat();
  }
  return {};
}

// Iterative, with an explicit stack of open brackets, so deep input cannot
// exhaust the call stack; the nesting limit still counts these levels.
Parsed<> Reader::ignore_value() {
  // Once refuse_skips has been called, every skip fails here at the peeked byte, before anything
  // is read.
  if (refuse_skips_) {
    return std::unexpected(peek_error(msg::kExpectedValue));
  }
  // frames_ holds one '[' or '{' for each open container of this skip. It is cleared and not
  // reallocated, so its storage is reused from call to call.
  frames_.clear();
  const uint32_t base_depth = depth_;
  // Every container opened here raised depth_ through enter_container. An error midway would leave
  // those levels counted, so fail puts depth_ back to its value on entry.
  auto fail = [this, base_depth](Error err) -> Parsed<> {
    depth_ = base_depth;
    return std::unexpected(std::move(err));
  };
  for (;;) {
    // One value starts here.
    const int c = parse_whitespace();
    bool opened = false;
    switch (c) {
      case kEof: return fail(peek_error(msg::kEofValue));
      case 'n':
      case 't':
      case 'f': {
        eat();
        auto ident = parse_ident(c == 'n' ? "ull" : c == 't' ? "rue" : "alse");
        if (!ident) {
          return fail(std::move(ident.error()));
        }
        break;
      }
      // The '-' is eaten and control falls into the digit cases. ignore_integer then needs a
      // digit, so "--1" fails.
      case '-':
        eat();
        [[fallthrough]];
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
        if (auto number = ignore_integer(); !number) {
          return fail(std::move(number.error()));
        }
        break;
      }
      case '"': {
        eat();
        if (auto text = ignore_str(); !text) {
          return fail(std::move(text.error()));
        }
        break;
      }
      case '[':
      case '{': {
        // The limit is checked before the bracket is eaten, so an error over the limit points at
        // that bracket.
        if (auto entered = enter_container(); !entered) {
          return fail(std::move(entered.error()));
        }
        eat();
        frames_.push_back(static_cast<char>(c));
        opened = true;
        break;
      }
      default: return fail(peek_error(msg::kExpectedValue));
    }
    // A scalar with no open container is the whole value, so the skip ends after it.
    if (frames_.empty()) {
      return {};
    }
    // After a value (or an opening bracket): close brackets until a comma or an element.
    bool accept_comma = !opened;
    for (;;) {
      const char frame = frames_.back();
      const int next = parse_whitespace();
      if (next == ',' && accept_comma) {
        eat();
        break;
      }
      // A matching close pops its frame and lowers the depth. After it a comma or a further close
      // may follow, so "[[1]]" closes both levels in this inner loop.
      if ((next == ']' && frame == '[') || (next == '}' && frame == '{')) {
        eat();
        frames_.pop_back();
        leave_container();
        if (frames_.empty()) {
          return {};
        }
        accept_comma = true;
        continue;
      }
      if (next == kEof) {
        return fail(peek_error(frame == '[' ? msg::kEofList : msg::kEofObject));
      }
      // After a complete value, any byte but a comma or the matching close fails. A mismatched
      // close such as "[1}" lands here.
      if (accept_comma) {
        return fail(peek_error(frame == '[' ? msg::kExpectedListCommaOrEnd
                                            : msg::kExpectedObjectCommaOrEnd));
      }
      // This is reached only straight after an opening bracket. After a comma in an array the next
      // outer pass reads the element, so "[1,]" fails there with the expected-value error at ']'.
      break;
    }
    // In an object every element is a key that is checked but not kept, then a colon. The next
    // outer pass reads the member's value.
    if (frames_.back() == '{') {
      const int quote = parse_whitespace();
      if (quote == kEof) {
        return fail(peek_error(msg::kEofObject));
      }
      if (quote != '"') {
        return fail(peek_error(msg::kKeyMustBeString));
      }
      eat();
      if (auto key = ignore_str(); !key) {
        return fail(std::move(key.error()));
      }
      const int colon = parse_whitespace();
      if (colon == kEof) {
        return fail(peek_error(msg::kEofObject));
      }
      if (colon != ':') {
        return fail(peek_error(msg::kExpectedColon));
      }
      eat();
    }
  }
}

}  // namespace pavix::json
