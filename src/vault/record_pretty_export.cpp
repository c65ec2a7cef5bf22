// The indented form of a backup's plaintext, nested lists and maps included.
#include <string_view>

#include "vault/record_json.h"

namespace pavix {

namespace {

// Writes nested containers with each member on its own line, two spaces per level.
class Indented {
 public:
  // Only a reference is kept: out must outlive the writer, and callers append values straight into
  // it through out().
  explicit Indented(std::string& out) : out_(out) {}

  // first_ is set so that the container's first member gets no comma before it.
  void open(char bracket) {
    out_.push_back(bracket);
    ++level_;
    first_ = true;
  }
  // An empty container stays on one line: "[]" or "{}".
  void close(char bracket) {
    // The level drops before the newline, so the closing bracket lines up with the line its opener
    // is on: {"a":1} comes out as "{", "  \"a\": 1", "}".
    --level_;
    if (!first_) {
      newline();
    }
    out_.push_back(bracket);
    // The container just closed is itself a member of the enclosing one, so the member after it
    // must get its comma.
    first_ = false;
  }
  void element() {
    if (!first_) {
      out_.push_back(',');
    }
    first_ = false;
    // Every member, whether a key or a list item, starts on a new line at the current depth.
    newline();
  }
  void key(std::string_view name) {
    element();
    write_json_string(out_, name);
    // The value is written by the caller right after this ": ".
    out_ += ": ";
  }
  std::string& out() {
    return out_;
  }

 private:
  void newline() {
    out_.push_back('\n');
    out_.append(2 * static_cast<size_t>(level_), ' ');
  }

  std::string& out_;
  int level_ = 0;
  bool first_ = true;
};

void write_text(Indented& w, std::string_view key, std::string_view value) {
  w.key(key);
  write_json_string(w.out(), value);
}

void write_group(Indented& w, const Group& group) {
  w.open('{');
  write_text(w, "id", group.id);
  write_text(w, "name", group.name);
  w.key("columns");
  w.open('[');
  for (const Column& column : group.columns) {
    w.element();
    w.open('{');
    write_text(w, "id", column.id);
    write_text(w, "name", column.name);
    w.key("isPassword");
    w.out() += column.is_password ? "true" : "false";
    w.close('}');
  }
  w.close(']');
  w.key("rows");
  w.open('[');
  for (const Row& row : group.rows) {
    w.element();
    w.open('{');
    write_text(w, "id", row.id);
    w.key("cells");
    w.open('{');
    // Cells are written in the order in which row.cells iterates, each column id as a key.
    for (const auto& [column_id, text] : row.cells) {
      write_text(w, column_id, text);
    }
    w.close('}');
    w.close('}');
  }
  w.close(']');
  w.close('}');
}

}  // namespace

std::string export_package_to_pretty_json(const ExportPackage& package) {
  std::string out;
  out.reserve(128);
  Indented w(out);
  w.open('{');
  w.key("version");
  // The version is written as a bare decimal number, not a string.
  out += std::to_string(package.version);
  w.key("groups");
  w.open('[');
  for (const Group& group : package.groups) {
    w.element();
    write_group(w, group);
  }
  w.close(']');
  w.close('}');
  return out;
}

}  // namespace pavix
