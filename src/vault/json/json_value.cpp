// Parsing text into a Value tree, and writing a tree back as compact JSON.
#include "vault/json/json_value.h"

#include <cmath>

#include "vault/json/json_double.h"
#include "vault/json/json_messages.h"
#include "vault/json/json_reader.h"
#include "vault/json/json_writer.h"
#include "vault/secure_wipe.h"

namespace pavix::json {

namespace {

namespace msg = messages;

// A parse buffer that is wiped on every way out of its scope.
struct WipedText {
  // It holds decoded text that may be a password until it is moved into a Value or dropped on an
  // error path.
  std::string text;
  ~WipedText() {
    wipe_string(text);
  }
};

// The declaration lets parse_array and parse_object recurse into values. The recursion is bounded
// by the nesting limit in enter_container.
Parsed<Value> parse_any(Reader& r);

// Called with '[' eaten and the depth already raised. On an error the partly filled items are
// destroyed, and each Value wipes itself as it goes.
Parsed<Value> parse_array(Reader& r) {
  Value::Array items;
  bool first = true;
  for (;;) {
    auto more = r.next_element(first);
    if (!more) {
      return std::unexpected(std::move(more.error()));
    }
    if (!*more) {
      break;
    }
    auto item = parse_any(r);
    if (!item) {
      return item;
    }
    items.push_back(std::move(*item));
  }
  if (auto closed = r.end_seq(); !closed) {
    return std::unexpected(std::move(closed.error()));
  }
  return Value::array(std::move(items));
}

Parsed<Value> parse_object(Reader& r) {
  Value::Object members;
  bool first = true;
  // One buffer is reused for every key. parse_str replaces its content each time, and it is wiped
  // on every return.
  WipedText key;
  for (;;) {
    auto more = r.next_key(first);
    if (!more) {
      return std::unexpected(std::move(more.error()));
    }
    if (!*more) {
      break;
    }
    // Eats the quotation mark that next_key left in place.
    r.eat();
    if (auto parsed = r.parse_str(key.text); !parsed) {
      return std::unexpected(std::move(parsed.error()));
    }
    if (auto colon = r.parse_object_colon(); !colon) {
      return std::unexpected(std::move(colon.error()));
    }
    auto value = parse_any(r);
    if (!value) {
      return value;
    }
    // A repeated key keeps its later value.
    members.insert_or_assign(key.text, std::move(*value));
  }
  if (auto closed = r.end_map(); !closed) {
    return std::unexpected(std::move(closed.error()));
  }
  return Value::object(std::move(members));
}

// The trailing return is reached only if n.kind holds a value outside the three kinds.
Value from_number(const Number& n) {
  switch (n.kind) {
    case Number::Kind::UInt: return Value::uinteger(n.u);
    case Number::Kind::Int: return Value::integer(n.i);
    case Number::Kind::Float: return Value::floating(n.f);
  }
  return Value();
}

Parsed<Value> parse_any(Reader& r) {
  const int c = r.parse_whitespace();
  switch (c) {
    case kEof: return std::unexpected(r.peek_error(msg::kEofValue));
    case 'n':
    case 't':
    case 'f': {
      r.eat();
      auto ident = r.parse_ident(c == 'n' ? "ull" : c == 't' ? "rue" : "alse");
      if (!ident) {
        return std::unexpected(std::move(ident.error()));
      }
      return c == 'n' ? Value::null() : Value::boolean(c == 't');
    }
    case '"': {
      r.eat();
      WipedText text;
      if (auto parsed = r.parse_str(text.text); !parsed) {
        return std::unexpected(std::move(parsed.error()));
      }
      return Value::string(std::move(text.text));
    }
    case '[':
    case '{': {
      // The limit is checked before the bracket is eaten. leave_container then runs whether or not
      // the inner parse succeeded, keeping depth_ balanced for both outcomes.
      if (auto entered = r.enter_container(); !entered) {
        return std::unexpected(std::move(entered.error()));
      }
      r.eat();
      auto value = c == '[' ? parse_array(r) : parse_object(r);
      r.leave_container();
      return value;
    }
    default: break;
  }
  if (c == '-' || (c >= '0' && c <= '9')) {
    // The sign is consumed here and passed as a flag. "-5" calls parse_integer(false) with index_
    // on the '5'.
    if (c == '-') {
      r.eat();
    }
    auto number = r.parse_integer(c != '-');
    if (!number) {
      return std::unexpected(std::move(number.error()));
    }
    return from_number(*number);
  }
  return std::unexpected(r.peek_error(msg::kExpectedValue));
}

// This recurses over the tree. Object keys come out in the map's sorted order, so
// {"b":1,"a":[true,null]} is written as {"a":[true,null],"b":1}.
void write_value(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null: out += "null"; return;
    case Value::Kind::Bool: out += value.as_bool() ? "true" : "false"; return;
    case Value::Kind::UInt: out += std::to_string(value.as_uint()); return;
    case Value::Kind::Int: out += std::to_string(value.as_int()); return;
    case Value::Kind::Float:
      // JSON has no spelling for these; no reader makes them, but a tree built in code might.
      if (!std::isfinite(value.as_float())) {
        out += "null";
        return;
      }
      append_double(out, value.as_float());
      return;
    case Value::Kind::String: write_json_string(out, value.as_string()); return;
    case Value::Kind::Array: {
      out.push_back('[');
      bool first = true;
      for (const Value& item : value.as_array()) {
        if (!first) {
          out.push_back(',');
        }
        first = false;
        write_value(out, item);
      }
      out.push_back(']');
      return;
    }
    case Value::Kind::Object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : value.as_object()) {
        if (!first) {
          out.push_back(',');
        }
        first = false;
        write_json_string(out, key);
        out.push_back(':');
        write_value(out, member);
      }
      out.push_back('}');
      return;
    }
  }
}

}  // namespace

Value& Value::operator=(const Value& other) {
  // Without the self-check, wipe would empty the value before it is copied from itself.
  if (this != &other) {
    wipe();
    data_ = other.data_;
  }
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    wipe();
    data_ = std::move(other.data_);
  }
  return *this;
}

Value Value::string(std::string s) {
  Value value;
  value.data_.emplace<std::string>(std::move(s));
  // The moved-from s may still hold the text's bytes, so it is wiped as well.
  wipe_string(s);
  return value;
}

void Value::wipe() noexcept {
  // Only the string and the keys are overwritten here. Elements and mapped values wipe themselves
  // in their own destructors, including each node's value when node goes out of scope.
  if (auto* text = std::get_if<std::string>(&data_)) {
    wipe_string(*text);
    return;
  }
  if (auto* members = std::get_if<Object>(&data_)) {
    // Map keys are const in place; an extracted node hands its key out for wiping.
    while (!members->empty()) {
      auto node = members->extract(members->begin());
      wipe_string(node.key());
    }
  }
}

const Value* Value::find(std::string_view key) const {
  if (!is_object()) {
    return nullptr;
  }
  const Object& members = as_object();
  // The std::less<> comparator lets the string_view be looked up without building a std::string.
  auto it = members.find(key);
  return it == members.end() ? nullptr : &it->second;
}

std::expected<Value, Error> parse_value(std::string_view text) {
  // The reader's scratch buffer is wiped when r goes out of scope on every return.
  Reader r(text);
  auto value = parse_any(r);
  if (!value) {
    return value;
  }
  // Anything but whitespace after the value, as in "1 2", fails.
  if (auto ended = r.end(); !ended) {
    return std::unexpected(std::move(ended.error()));
  }
  return value;
}

std::string to_json(const Value& value) {
  std::string out;
  // 128 bytes is only a starting size, and out grows as write_value appends.
  out.reserve(128);
  write_value(out, value);
  return out;
}

}  // namespace pavix::json
