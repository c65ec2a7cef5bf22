// The compact and pretty writers of the vault records.
#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "vault/base64.h"
#include "vault/record_json.h"

namespace pavix {

using std::string_literals::operator""s;

namespace {

using json::json_string_size;

std::string_view bool_text(bool value) {
  return value ? "true" : "false";
}

// Writes a quoted key and its colon with no space, as the compact form uses none.
void write_key(std::string& out, std::string_view key) {
  write_json_string(out, key);
  out.push_back(':');
}

// column_size counts these same bytes to size the buffer groups_to_vec reserves; changing the text
// here without it only costs a reallocation.
void write_column(std::string& out, const Column& column) {
  out += "{\"id\":";
  write_json_string(out, column.id);
  out += ",\"name\":";
  write_json_string(out, column.name);
  out += ",\"isPassword\":";
  out += bool_text(column.is_password);
  out.push_back('}');
}

// Cells come out in the unordered_map's iteration order, so two equal rows can serialize
// differently; the first flag puts commas only between entries.
void write_row(std::string& out, const Row& row) {
  out += "{\"id\":";
  write_json_string(out, row.id);
  out += ",\"cells\":{";
  bool first = true;
  for (const auto& [column_id, text] : row.cells) {
    if (!first) {
      out.push_back(',');
    }
    first = false;
    write_key(out, column_id);
    write_json_string(out, text);
  }
  out += "}}";
}

void write_group(std::string& out, const Group& group) {
  out += "{\"id\":";
  write_json_string(out, group.id);
  out += ",\"name\":";
  write_json_string(out, group.name);
  out += ",\"columns\":[";
  for (size_t i = 0; i < group.columns.size(); ++i) {
    if (i != 0) {
      out.push_back(',');
    }
    write_column(out, group.columns[i]);
  }
  out += "],\"rows\":[";
  for (size_t i = 0; i < group.rows.size(); ++i) {
    if (i != 0) {
      out.push_back(',');
    }
    // Cell entries live in separately allocated nodes: fetch a later row's early.
    if (i + 4 < group.rows.size() && !group.rows[i + 4].cells.empty()) {
      __builtin_prefetch(&*group.rows[i + 4].cells.begin());
    }
    write_row(out, group.rows[i]);
  }
  out += "]}";
}

// Commas between count elements.
size_t separators(size_t count) {
  // Zero elements need no commas; three need two.
  return count == 0 ? 0 : count - 1;
}

// Mirrors write_column: the literal pieces plus both escaped strings, then 1 for the closing
// brace.
size_t column_size(const Column& column) {
  using std::string_view_literals::operator""sv;
  return "{\"id\":"sv.size() + json_string_size(column.id) + ",\"name\":"sv.size() +
         json_string_size(column.name) + ",\"isPassword\":"sv.size() +
         bool_text(column.is_password).size() + 1;
}

// Each cell adds its key, 1 for the colon and its value; the fixed parts include the two braces
// that close the cells and the row.
size_t row_size(const Row& row) {
  using std::string_view_literals::operator""sv;
  size_t size = "{\"id\":"sv.size() + json_string_size(row.id) + ",\"cells\":{"sv.size() +
                "}}"sv.size() + separators(row.cells.size());
  for (const auto& [column_id, text] : row.cells) {
    size += json_string_size(column_id) + 1 + json_string_size(text);
  }
  return size;
}

// Mirrors write_group, counting the commas of both lists through separators.
size_t group_size(const Group& group) {
  using std::string_view_literals::operator""sv;
  size_t size = "{\"id\":"sv.size() + json_string_size(group.id) + ",\"name\":"sv.size() +
                json_string_size(group.name) + ",\"columns\":["sv.size() +
                "],\"rows\":["sv.size() + "]}"sv.size() + separators(group.columns.size()) +
                separators(group.rows.size());
  for (const Column& column : group.columns) {
    size += column_size(column);
  }
  for (const Row& row : group.rows) {
    size += row_size(row);
  }
  return size;
}

// Starts a document with 128 bytes reserved so short documents are written without growing the
// string.
std::string new_buffer() {
  std::string out;
  out.reserve(128);
  return out;
}

// A flat object, one field a line, two spaces in, no line feed after the brace.
class PrettyObject {
 public:
  // Opens the brace at once; fields follow through text or raw, and close must be called last or
  // the object stays unterminated.
  explicit PrettyObject(std::string& out) : out_(out) {
    out_.push_back('{');
  }
  // text quotes and escapes the value; raw copies it in as is, for numbers and booleans.
  void text(std::string_view key, std::string_view value) {
    begin(key);
    write_json_string(out_, value);
  }
  void raw(std::string_view key, std::string_view value) {
    begin(key);
    out_ += value;
  }
  // With no fields written the output is a brace, a line feed and a brace.
  void close() {
    out_ += "\n}";
  }

 private:
  // Every field after the first is preceded by a comma, then each starts on a new line indented
  // two spaces, with a space after the colon.
  void begin(std::string_view key) {
    if (!first_) {
      out_.push_back(',');
    }
    first_ = false;
    out_ += "\n  ";
    write_json_string(out_, key);
    out_ += ": ";
  }

  std::string& out_;
  bool first_ = true;
};

}  // namespace

void write_groups_compact(std::string& out, const std::vector<Group>& groups) {
  out.push_back('[');
  for (size_t i = 0; i < groups.size(); ++i) {
    if (i != 0) {
      out.push_back(',');
    }
    write_group(out, groups[i]);
  }
  out.push_back(']');
}

size_t groups_compact_size(const std::vector<Group>& groups) {
  // The 2 covers the outer brackets; this total must equal what write_groups_compact produces for
  // the reserve in groups_to_vec to be exact.
  size_t size = 2 + separators(groups.size());
  for (const Group& group : groups) {
    size += group_size(group);
  }
  return size;
}

std::string groups_to_vec(const std::vector<Group>& groups) {
  // One allocation of the exact size instead of a chain of doublings for a large vault.
  std::string out;
  out.reserve(std::max<size_t>(128, groups_compact_size(groups)));
  write_groups_compact(out, groups);
  return out;
}

// version is written unquoted as a number; the other fields are quoted strings.
std::string payload_to_pretty_json(const EncryptedPayload& payload) {
  std::string out = new_buffer();
  PrettyObject object(out);
  object.raw("version", std::to_string(payload.version));
  object.text("salt", payload.salt);
  object.text("nonce", payload.nonce);
  object.text("ciphertext", payload.ciphertext);
  object.close();
  return out;
}

// Builds everything up to and including the opening quote of the ciphertext value, leaving the
// caller to append the encoding and close the record.
std::string sealed_record_head(uint8_t version, std::span<const uint8_t> salt,
                               std::span<const uint8_t> nonce) {
  using std::string_view_literals::operator""sv;
  // Base64 needs no escaping, so each field is its quotation marks around the encoding.
  std::string head = "{\n  \"version\": "s + std::to_string(version) + ",\n  \"salt\": \"";
  head += base64_encode(salt);
  head += "\",\n  \"nonce\": \""sv;
  head += base64_encode(nonce);
  head += "\",\n  \"ciphertext\": \""sv;
  return head;
}

// Produces the head, the encoding of sealed and the tail in one buffer sized exactly once.
std::string sealed_payload_to_pretty_json(uint8_t version, std::span<const uint8_t> salt,
                                          std::span<const uint8_t> nonce,
                                          std::span<const uint8_t> sealed) {
  const std::string head = sealed_record_head(version, salt, nonce);
  std::string out;
  out.resize_and_overwrite(
      head.size() + base64_encoded_size(sealed.size()) + kSealedRecordTail.size(),
      [&](char* buffer, size_t size) {
        char* p = std::copy(head.begin(), head.end(), buffer);
        // base64_encode_into must write exactly base64_encoded_size bytes, since p is advanced by
        // that count and the lambda keeps the full size.
        base64_encode_into(sealed, p);
        p += base64_encoded_size(sealed.size());
        std::copy(kSealedRecordTail.begin(), kSealedRecordTail.end(), p);
        return size;
      });
  return out;
}

// Writes the settings in field order with the boolean and number unquoted.
std::string settings_to_pretty_json(const AppSettings& settings) {
  std::string out = new_buffer();
  PrettyObject object(out);
  object.text("theme", settings.theme);
  object.text("language", settings.language);
  object.raw("auto_lock_enabled", bool_text(settings.auto_lock_enabled));
  object.raw("auto_lock_time", std::to_string(settings.auto_lock_time));
  object.close();
  return out;
}

// Same keys and order as the pretty form, without spaces or line feeds.
std::string settings_to_compact_json(const AppSettings& settings) {
  std::string out = new_buffer();
  out += "{\"theme\":";
  write_json_string(out, settings.theme);
  out += ",\"language\":";
  write_json_string(out, settings.language);
  out += ",\"auto_lock_enabled\":";
  out += bool_text(settings.auto_lock_enabled);
  out += ",\"auto_lock_time\":";
  out += std::to_string(settings.auto_lock_time);
  out.push_back('}');
  return out;
}

std::string auth_to_pretty_json(const PasswordAuthData& auth) {
  std::string out = new_buffer();
  PrettyObject object(out);
  object.text("salt", auth.salt);
  object.text("hash", auth.hash);
  object.close();
  return out;
}

// The groups array is written straight into this buffer without the size precount that
// groups_to_vec does.
std::string export_package_to_compact_json(const ExportPackage& package) {
  std::string out = new_buffer();
  out += "{\"version\":";
  out += std::to_string(package.version);
  out += ",\"groups\":";
  write_groups_compact(out, package.groups);
  out.push_back('}');
  return out;
}

}  // namespace pavix
