// The text and bytes readers of the vault records: one pass over the input,
// straight into the records, no tree of values in between.
#include <algorithm>
#include <array>
#include <limits>

#include "vault/canonical_groups.h"
#include "vault/json/json_found.h"
#include "vault/json/json_messages.h"
#include "vault/json/json_reader.h"
#include "vault/record_fields.h"
#include "vault/record_json.h"

namespace pavix {

namespace {

// An EncryptedPayload read for its salt alone: every field is checked as parse_payload checks
// it, but the nonce and ciphertext texts are not kept.
struct PayloadSalt {
  uint8_t version = 0;
  std::string salt;
};

// An EncryptedPayload whose ciphertext is checked as parse_payload checks it but left where it
// lies in the text.
struct PayloadInText {
  uint8_t version = 0;
  std::string salt;
  std::string nonce;
  // The offset and length in the input of the string's contents, between its quotation marks, with
  // any escapes still in them.
  size_t ciphertext_begin = 0;
  size_t ciphertext_size = 0;
};

}  // namespace

// These inherit EncryptedPayload's keys, field list and error texts. The partial reads therefore
// accept, reject and name things exactly as parse_payload does.
template <>
struct record_fields::RecordSpec<PayloadSalt> : record_fields::RecordSpec<EncryptedPayload> {};
template <>
struct record_fields::RecordSpec<PayloadInText> : record_fields::RecordSpec<EncryptedPayload> {};

namespace {

using json::Error;
using json::kEof;
using json::Number;
using json::Parsed;
using json::Reader;
using record_fields::RecordSpec;
namespace msg = json::messages;

Parsed<> fail(Error err) {
  return std::unexpected(std::move(err));
}

Parsed<> read_string(Reader& r, std::string& out) {
  const int c = r.parse_whitespace();
  // The input ended where a value should have begun.
  if (c == kEof) {
    return fail(r.peek_error(msg::kEofValue));
  }
  if (c != '"') {
    return fail(r.peek_invalid_type(msg::kExpectString));
  }
  // The peeked quotation mark is stepped over, so parse_str begins on the string's contents.
  r.eat();
  return r.parse_str(out);
}

// A string value checked as read_string checks it, not kept.
Parsed<> check_string(Reader& r) {
  const int c = r.parse_whitespace();
  if (c == kEof) {
    return fail(r.peek_error(msg::kEofValue));
  }
  if (c != '"') {
    return fail(r.peek_invalid_type(msg::kExpectString));
  }
  r.eat();
  return r.check_str();
}

Parsed<> read_bool(Reader& r, bool& out) {
  const int c = r.parse_whitespace();
  if (c == kEof) {
    return fail(r.peek_error(msg::kEofValue));
  }
  if (c != 't' && c != 'f') {
    return fail(r.peek_invalid_type(msg::kExpectBoolean));
  }
  r.eat();
  // Only the first letter picks the value; parse_ident then demands the rest of the word, so "tru"
  // or "fals" fails.
  out = c == 't';
  return r.parse_ident(out ? "rue" : "alse");
}

// An unsigned integer no larger than max; a fraction or exponent is the wrong type.
template <typename T>
Parsed<> read_unsigned(Reader& r, T& out, std::string_view expected) {
  const int c = r.parse_whitespace();
  if (c == kEof) {
    return fail(r.peek_error(msg::kEofValue));
  }
  // A '-' is let through, so a negative number gets a value error rather than a type error: for a
  // u8, "-1" is an invalid value and "x" an invalid type.
  if (c != '-' && (c < '0' || c > '9')) {
    return fail(r.peek_invalid_type(expected));
  }
  if (c == '-') {
    r.eat();
  }
  auto number = r.parse_integer(c != '-');
  if (!number) {
    return fail(std::move(number.error()));
  }
  Error err("");
  switch (number->kind) {
    case Number::Kind::UInt:
      // For a uint8_t version, 255 fits. 256 is read as UInt but is above the maximum, so it is an
      // invalid value.
      if (number->u <= std::numeric_limits<T>::max()) {
        out = static_cast<T>(number->u);
        return {};
      }
      err = json::invalid_value(number->found(), expected);
      break;
    case Number::Kind::Int: err = json::invalid_value(number->found(), expected); break;
    // A number with a fraction or an exponent, such as "1.5" or "1e3", is the wrong type, not a
    // wrong value.
    case Number::Kind::Float: err = json::invalid_type(number->found(), expected); break;
  }
  // The error is given the reader's current position before it is returned.
  r.fix_position(err);
  return fail(std::move(err));
}

template <typename T>
Parsed<> read_struct(Reader& r, T& out);
template <typename T>
Parsed<> read_list(Reader& r, std::vector<T>& out);

// Steps into the container a value must be: white space, then `open`; anything else is the
// wrong type, named by `expected`.
Parsed<> enter(Reader& r, int open, std::string_view expected) {
  const int c = r.parse_whitespace();
  if (c == kEof) {
    return fail(r.peek_error(msg::kEofValue));
  }
  if (c != open) {
    return fail(r.peek_invalid_type(expected));
  }
  // The reader's container tracking is entered before the bracket is stepped over; its
  // leave_container comes after the last member is read.
  if (auto entered = r.enter_container(); !entered) {
    return entered;
  }
  r.eat();
  return {};
}

Parsed<> read_cells(Reader& r, Cells& out) {
  if (auto entered = enter(r, '{', msg::kExpectMap); !entered) {
    return entered;
  }
  bool first = true;
  // One key buffer from the reader is reused for every key of the map.
  std::string& key = r.scratch();
  for (;;) {
    auto more = r.next_key(first);
    if (!more) {
      return fail(std::move(more.error()));
    }
    if (!*more) {
      break;
    }
    // This runs only at the first key, so a row with "cells": {} reserves nothing.
    if (out.empty()) {
      // Rows hold a handful of cells: one bucket array instead of a rehash per few inserts.
      out.reserve(8);
    }
    r.eat();
    if (auto parsed = r.parse_str(key); !parsed) {
      return parsed;
    }
    if (auto colon = r.parse_object_colon(); !colon) {
      return colon;
    }
    // A repeated column id keeps the later text.
    std::string& text = out.try_emplace(key).first->second;
    if (auto parsed = read_string(r, text); !parsed) {
      return parsed;
    }
  }
  r.leave_container();
  // Ends with the check for the closing brace.
  return r.end_map();
}

// The index follows RecordSpec<Group>'s field order; visit_seq and visit_map pass only indexes
// below the field count, so default stands for 3, rows.
Parsed<> read_field(Reader& r, Group& group, size_t index) {
  switch (index) {
    case 0: return read_string(r, group.id);
    case 1: return read_string(r, group.name);
    case 2: return read_list(r, group.columns);
    default: return read_list(r, group.rows);
  }
}

Parsed<> read_field(Reader& r, Column& column, size_t index) {
  switch (index) {
    case 0: return read_string(r, column.id);
    case 1: return read_string(r, column.name);
    default: return read_bool(r, column.is_password);
  }
}

Parsed<> read_field(Reader& r, Row& row, size_t index) {
  return index == 0 ? read_string(r, row.id) : read_cells(r, row.cells);
}

Parsed<> read_field(Reader& r, AppSettings& settings, size_t index) {
  switch (index) {
    case 0: return read_string(r, settings.theme);
    case 1: return read_string(r, settings.language);
    case 2: return read_bool(r, settings.auto_lock_enabled);
    default: return read_unsigned(r, settings.auto_lock_time, msg::kExpectU32);
  }
}

Parsed<> read_field(Reader& r, PasswordAuthData& auth, size_t index) {
  return read_string(r, index == 0 ? auth.salt : auth.hash);
}

Parsed<> read_field(Reader& r, EncryptedPayload& payload, size_t index) {
  switch (index) {
    case 0: return read_unsigned(r, payload.version, msg::kExpectU8);
    case 1: return read_string(r, payload.salt);
    case 2: return read_string(r, payload.nonce);
    default: return read_string(r, payload.ciphertext);
  }
}

Parsed<> read_field(Reader& r, PayloadSalt& payload, size_t index) {
  switch (index) {
    case 0: return read_unsigned(r, payload.version, msg::kExpectU8);
    case 1: return read_string(r, payload.salt);
    // The nonce and ciphertext are checked as strings, exactly as parse_payload checks them, but
    // nothing is stored.
    default: return check_string(r);
  }
}

Parsed<> read_field(Reader& r, PayloadInText& payload, size_t index) {
  switch (index) {
    case 0: return read_unsigned(r, payload.version, msg::kExpectU8);
    case 1: return read_string(r, payload.salt);
    case 2: return read_string(r, payload.nonce);
    default: break;
  }
  // The ciphertext is checked here instead of through check_string, so that its place in the text
  // can be recorded.
  const int c = r.parse_whitespace();
  if (c == kEof) {
    return fail(r.peek_error(msg::kEofValue));
  }
  if (c != '"') {
    return fail(r.peek_invalid_type(msg::kExpectString));
  }
  r.eat();
  // The offset just after the opening quotation mark. With that mark at offset 10 and contents
  // QUJD, begin is 11, the reader stands at 16 after the check, and the size is 16 - 1 - 11 = 4.
  payload.ciphertext_begin = r.offset();
  if (auto checked = r.check_str(); !checked) {
    return checked;
  }
  // The closing quotation mark is behind the reader.
  payload.ciphertext_size = r.offset() - 1 - payload.ciphertext_begin;
  return {};
}

Parsed<> read_field(Reader& r, ExportPackage& package, size_t index) {
  if (index == 0) {
    // The export version may be any 32-bit unsigned number, unlike the payload's 8-bit one.
    return read_unsigned(r, package.version, msg::kExpectU32);
  }
  return read_list(r, package.groups);
}

// The array form: the field values in field order.
template <typename T>
Parsed<> visit_seq(Reader& r, T& out) {
  // The array form: fields in order. If the array ends early, a missing optional field is passed
  // over and a missing required one fails; for Column, ["c1","n"] is read and ["c1"] fails with
  // length 1.
  const auto& fields = RecordSpec<T>::kFields;
  bool first = true;
  for (size_t i = 0; i < fields.size(); ++i) {
    auto more = r.next_element(first);
    if (!more) {
      return fail(std::move(more.error()));
    }
    if (!*more) {
      if (fields[i].optional) {
        continue;
      }
      return fail(json::invalid_length(i, RecordSpec<T>::kArrayLength));
    }
    if (auto field = read_field(r, out, i); !field) {
      return field;
    }
  }
  return {};
}

template <typename T>
Parsed<> visit_map(Reader& r, T& out) {
  const auto& fields = RecordSpec<T>::kFields;
  // One flag per field, serving both the duplicate check and the missing-field check.
  std::array<bool, RecordSpec<T>::kFields.size()> seen{};
  bool first = true;
  for (;;) {
    auto more = r.next_key(first);
    if (!more) {
      return fail(std::move(more.error()));
    }
    if (!*more) {
      break;
    }
    r.eat();
    if (auto key = r.parse_str(r.scratch()); !key) {
      return key;
    }
    const size_t index = record_fields::field_index<T>(r.scratch());
    // A repeated known key fails as soon as its name is read, before its value:
    // {"id":"a","id":"b"} reports a duplicate id.
    if (index < fields.size() && seen[index]) {
      return fail(json::duplicate_field(fields[index].key));
    }
    if (auto colon = r.parse_object_colon(); !colon) {
      return colon;
    }
    // The value of an unknown key is skipped whole, so extra members are allowed.
    if (index == fields.size()) {
      if (auto skipped = r.ignore_value(); !skipped) {
        return skipped;
      }
      continue;
    }
    if (auto field = read_field(r, out, index); !field) {
      return field;
    }
    seen[index] = true;
  }
  // Only once the whole object is read: the first absent field in field order.
  for (size_t i = 0; i < fields.size(); ++i) {
    // For a Column object holding only "name", id is the field reported missing; isPassword is
    // never reported.
    if (!seen[i] && !fields[i].optional) {
      return fail(json::missing_field(fields[i].key));
    }
  }
  return {};
}

template <typename T>
Parsed<> read_struct(Reader& r, T& out) {
  const int c = r.parse_whitespace();
  if (c == kEof) {
    return fail(r.peek_error(msg::kEofValue));
  }
  // Every record may come as an array or as an object; the opening bracket decides which reader is
  // used.
  if (c != '[' && c != '{') {
    return fail(r.peek_invalid_type(RecordSpec<T>::kExpected));
  }
  if (auto entered = r.enter_container(); !entered) {
    return entered;
  }
  r.eat();
  Parsed<> visited = c == '[' ? visit_seq(r, out) : visit_map(r, out);
  // The container is left whether or not the visit succeeded, before the closing bracket is looked
  // for.
  r.leave_container();
  // The closing bracket is looked for even after a failure: a data error found by
  // the record itself takes its position from there.
  Parsed<> closed = c == '[' ? r.end_seq() : r.end_map();
  if (!visited) {
    Error err = std::move(visited.error());
    r.fix_position(err);
    return fail(std::move(err));
  }
  // On success the result is that of the closing-bracket check.
  return closed;
}

template <typename T>
Parsed<> read_list(Reader& r, std::vector<T>& out) {
  if (auto entered = enter(r, '[', msg::kExpectSequence); !entered) {
    return entered;
  }
  bool first = true;
  for (;;) {
    auto more = r.next_element(first);
    if (!more) {
      return fail(std::move(more.error()));
    }
    if (!*more) {
      break;
    }
    // The element is appended first and filled in place, so on failure a partly read element stays
    // at the end of out.
    if (auto item = read_struct(r, out.emplace_back()); !item) {
      return item;
    }
  }
  r.leave_container();
  return r.end_seq();
}

// The whole input is one value of T, then nothing but whitespace.
template <typename T, typename ReadFn>
JsonResult<T> read_whole(std::string_view input, ReadFn read) {
  Reader r(input);
  // The record is value-initialized, so optional fields that are absent keep their defaults.
  T out{};
  if (auto parsed = read(r, out); !parsed) {
    return std::unexpected(std::move(parsed.error()));
  }
  // After the value, nothing but whitespace may follow.
  if (auto ended = r.end(); !ended) {
    return std::unexpected(std::move(ended.error()));
  }
  return out;
}

template <typename T>
JsonResult<T> read_record(std::string_view input) {
  return read_whole<T>(input, [](Reader& r, T& out) { return read_struct(r, out); });
}

// The call's arguments: one member, "groups", read by read_groups.
template <typename ReadGroups>
Parsed<> read_groups_args(Reader& r, const ReadGroups& read_groups) {
  if (auto entered = enter(r, '{', msg::kExpectMap); !entered) {
    return entered;
  }
  bool first = true;
  bool seen = false;
  for (;;) {
    auto more = r.next_key(first);
    if (!more) {
      return fail(std::move(more.error()));
    }
    if (!*more) {
      break;
    }
    r.eat();
    if (auto key = r.parse_str(r.scratch()); !key) {
      return key;
    }
    // Any key other than "groups", or a second "groups", fails. Unknown members are not skipped
    // here, as they are in visit_map.
    if (seen || r.scratch() != "groups") {
      return fail(r.error(msg::kExpectedValue));
    }
    if (auto colon = r.parse_object_colon(); !colon) {
      return colon;
    }
    if (auto list = read_groups(r); !list) {
      return list;
    }
    seen = true;
  }
  r.leave_container();
  // "args": {} fails too.
  if (!seen) {
    return fail(r.error(msg::kExpectedValue));
  }
  return r.end_map();
}

}  // namespace

namespace {

template <typename ReadGroups>
bool read_groups_call_with(std::string_view message, std::string& cmd,
                           const ReadGroups& read_groups) {
  Reader r(message);
  r.refuse_skips();
  if (auto entered = enter(r, '{', msg::kExpectMap); !entered) {
    return false;
  }
  bool first = true;
  bool seen_cmd = false;
  bool seen_args = false;
  for (;;) {
    auto more = r.next_key(first);
    if (!more) {
      return false;
    }
    if (!*more) {
      break;
    }
    r.eat();
    if (auto key = r.parse_str(r.scratch()); !key) {
      return false;
    }
    // A key counts only the first time it appears, so a second "cmd" or "args" fails like an
    // unknown key.
    const bool is_cmd = !seen_cmd && r.scratch() == "cmd";
    const bool is_args = !seen_args && r.scratch() == "args";
    if ((!is_cmd && !is_args) || !r.parse_object_colon()) {
      return false;
    }
    if (is_cmd) {
      if (!read_string(r, cmd)) {
        return false;
      }
      seen_cmd = true;
      continue;
    }
    if (!read_groups_args(r, read_groups)) {
      return false;
    }
    seen_args = true;
  }
  r.leave_container();
  // Both keys must have been seen, then the closing brace and the end of input are checked, in
  // that order; && stops at the first failure.
  return seen_cmd && seen_args && r.end_map() && r.end();
}

}  // namespace

bool read_groups_call(std::string_view message, std::string& cmd, std::vector<Group>& groups) {
  // Groups are appended to the caller's vector; it is not cleared first.
  return read_groups_call_with(message, cmd, [&groups](Reader& r) { return read_list(r, groups); });
}

bool read_canonical_groups_call(std::string_view message, std::string& cmd,
                                std::optional<std::string>& compacted,
                                std::string_view& groups_text) {
  return read_groups_call_with(message, cmd, [&](Reader& r) -> Parsed<> {
    // Whitespace is skipped so that rest begins at the groups text itself.
    r.parse_whitespace();
    const std::string_view rest = message.substr(r.offset());
    // First try: the text is already canonical, so groups_text becomes a view into message with no
    // copy, and the reader steps over it.
    if (const size_t length = canonical_groups_length(rest); length != std::string_view::npos) {
      groups_text = rest.substr(0, length);
      r.step_over(length);
      return {};
    }
    // Second try: compact_canonical_groups yields the text without whitespace, plus the count of
    // message characters it consumed.
    auto spaced = compact_canonical_groups(rest);
    if (!spaced) {
      return fail(r.error(msg::kExpectedValue));
    }
    r.step_over(spaced->consumed);
    compacted = std::move(spaced->text);
    // On this path the view is emptied and the text lives in compacted.
    groups_text = {};
    return {};
  });
}

JsonResult<std::vector<Group>> groups_from_slice(std::string_view bytes) {
  return read_whole<std::vector<Group>>(
      bytes, [](Reader& r, std::vector<Group>& out) { return read_list(r, out); });
}

JsonResult<EncryptedPayload> parse_payload(std::string_view text) {
  return read_record<EncryptedPayload>(text);
}

JsonResult<PayloadView> parse_payload_view(std::string_view text) {
  // One pass checks every field and records where the ciphertext lies.
  auto read = read_record<PayloadInText>(text);
  if (!read) {
    return std::unexpected(std::move(read.error()));
  }
  PayloadView payload;
  payload.version = read->version;
  payload.salt = std::move(read->salt);
  payload.nonce = std::move(read->nonce);
  const std::string_view ciphertext = text.substr(read->ciphertext_begin, read->ciphertext_size);
  // Without a backslash the string's contents are its value as they stand, so a view is enough.
  // With one, such as QU\/JD, the whole text is parsed again to get the unescaped copy.
  if (ciphertext.find('\\') == std::string_view::npos) {
    payload.ciphertext_in_text = ciphertext;
    return payload;
  }
  auto whole = parse_payload(text);
  if (!whole) {
    return std::unexpected(std::move(whole.error()));
  }
  payload.ciphertext_unescaped = std::move(whole->ciphertext);
  return payload;
}

JsonResult<std::string> parse_payload_salt(std::string_view text) {
  auto payload = read_record<PayloadSalt>(text);
  if (!payload) {
    return std::unexpected(std::move(payload.error()));
  }
  // Only the salt leaves; the version was read and range-checked but is dropped.
  return std::move(payload->salt);
}

JsonResult<AppSettings> parse_settings(std::string_view text) {
  return read_record<AppSettings>(text);
}

JsonResult<PasswordAuthData> parse_auth(std::string_view text) {
  return read_record<PasswordAuthData>(text);
}

JsonResult<ExportPackage> export_package_from_slice(std::string_view bytes) {
  return read_record<ExportPackage>(bytes);
}

}  // namespace pavix
