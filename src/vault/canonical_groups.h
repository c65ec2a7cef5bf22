// Recognises a group list text that is already its own compact form, so that reading the vault
// can answer that text instead of rebuilding it from records.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pavix {

// True when text is exactly what write_groups_compact writes for the groups it holds (cells in
// the order they stand): no whitespace, fields in field order, every flag present, strings
// escaped as the writer escapes them, valid UTF-8, and no column id twice among one row's
// cells. Anything else, however well-formed, is false.
bool is_canonical_groups_text(std::string_view text);
// The length of such a text at the start of text, what follows it not looked at; npos when
// the start is not one.
size_t canonical_groups_length(std::string_view text);

// A group list at the start of text that is such a text once the whitespace between its tokens
// is dropped (a call written with spaces): that compact text, and how many bytes of text it
// took. Nothing for anything else.
struct CompactedGroups {
  std::string text;
  size_t consumed = 0;
};
std::optional<CompactedGroups> compact_canonical_groups(std::string_view text);

}  // namespace pavix
