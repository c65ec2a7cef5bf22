// Recognises a group list text that is already its own compact form, so that reading the vault
// can answer that text instead of rebuilding it from records.
#pragma once

#include <cstddef>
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

}  // namespace pavix
