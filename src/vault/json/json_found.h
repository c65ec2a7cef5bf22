// Texts of the data errors: what was found, in the form the readers' messages use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vault/json/json_error.h"

namespace pavix::json {

// "boolean `true`", "integer `-1`", "floating point `0.5`", "string \"x\"", ...
std::string found_bool(bool value);
std::string found_unsigned(uint64_t value);
std::string found_signed(int64_t value);
std::string found_float(double value);
std::string found_string(std::string_view value);

// Data errors carry no position; the text readers add one where they notice them.
Error invalid_type(std::string_view found, std::string_view expected);
Error invalid_value(std::string_view found, std::string_view expected);
Error invalid_length(uint64_t length, std::string_view expected);
Error missing_field(std::string_view field);
Error duplicate_field(std::string_view field);

}  // namespace pavix::json
