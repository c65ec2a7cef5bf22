// The parsed JSON value tree that the command bridge builds from a call's arguments. Any string
// in it may be a password, so every string and key is wiped before its storage is given back.
#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vault/json/json_error.h"

namespace pavix::json {

class Value {
 public:
  using Array = std::vector<Value>;
  // Each key once; iteration visits keys in sorted (byte) order.
  using Object = std::map<std::string, Value, std::less<>>;

  enum class Kind { Null, Bool, UInt, Int, Float, String, Array, Object };

  Value() = default;
  Value(const Value&) = default;
  Value(Value&&) noexcept = default;
  // Assigning over a value wipes what it held first.
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value() {
    wipe();
  }

  static Value null() {
    return Value();
  }
  static Value boolean(bool b) {
    return Value(b);
  }
  // Non-negative integers are UInt, negative ones Int, as the "found" texts tell them apart.
  static Value uinteger(uint64_t n) {
    return Value(n);
  }
  static Value integer(int64_t n) {
    return n >= 0 ? Value(static_cast<uint64_t>(n)) : Value(n);
  }
  static Value floating(double d) {
    return Value(d);
  }
  // A short text is copied, not moved, out of s; s is wiped either way.
  static Value string(std::string s);
  static Value array(Array a = {}) {
    return Value(std::move(a));
  }
  static Value object(Object o = {}) {
    return Value(std::move(o));
  }

  Kind kind() const {
    return static_cast<Kind>(data_.index());
  }
  bool is_null() const {
    return kind() == Kind::Null;
  }
  bool is_bool() const {
    return kind() == Kind::Bool;
  }
  bool is_uint() const {
    return kind() == Kind::UInt;
  }
  bool is_int() const {
    return kind() == Kind::Int;
  }
  bool is_float() const {
    return kind() == Kind::Float;
  }
  bool is_number() const {
    return is_uint() || is_int() || is_float();
  }
  bool is_string() const {
    return kind() == Kind::String;
  }
  bool is_array() const {
    return kind() == Kind::Array;
  }
  bool is_object() const {
    return kind() == Kind::Object;
  }

  // The as_* accessors require the matching is_* to hold.
  bool as_bool() const {
    return std::get<bool>(data_);
  }
  uint64_t as_uint() const {
    return std::get<uint64_t>(data_);
  }
  int64_t as_int() const {
    return std::get<int64_t>(data_);
  }
  double as_float() const {
    return std::get<double>(data_);
  }
  const std::string& as_string() const {
    return std::get<std::string>(data_);
  }
  std::string& as_string() {
    return std::get<std::string>(data_);
  }
  const Array& as_array() const {
    return std::get<Array>(data_);
  }
  Array& as_array() {
    return std::get<Array>(data_);
  }
  const Object& as_object() const {
    return std::get<Object>(data_);
  }
  Object& as_object() {
    return std::get<Object>(data_);
  }

  // The member named key of an object; nullptr when absent or when this is no object.
  const Value* find(std::string_view key) const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  // Only the stored kinds: an open template would make every type look convertible to a
  // Value, which turns std::expected<Value, ...>'s constraints recursive under clang.
  template <typename T>
    requires std::same_as<T, bool> || std::same_as<T, uint64_t> || std::same_as<T, int64_t> ||
             std::same_as<T, double> || std::same_as<T, std::string> ||
             std::same_as<T, Array> || std::same_as<T, Object>
  explicit Value(T v) : data_(std::move(v)) {}

  // Overwrites the string or the keys held here (members and elements wipe themselves as they
  // end); leaves the value empty but of the same kind.
  void wipe() noexcept;

  std::variant<std::monostate, bool, uint64_t, int64_t, double, std::string, Array, Object> data_;
};

// Parses the whole text as one JSON value (nesting limit 128). A key repeated
// inside one object keeps its later value.
std::expected<Value, Error> parse_value(std::string_view text);

// Compact JSON of the value, keys in sorted order.
std::string to_json(const Value& value);

}  // namespace pavix::json
