// Low-level pieces of the JSON writers shared by every record.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pavix::json {

// Appends text as a quoted JSON string: \" \\ \b \t \n \f \r, other controls
// below U+0020 as \u00XX, everything else (solidus, non-ASCII) as itself.
void write_json_string(std::string& out, std::string_view text);

// The number of bytes write_json_string appends for text, quotation marks included.
size_t json_string_size(std::string_view text);

}  // namespace pavix::json
