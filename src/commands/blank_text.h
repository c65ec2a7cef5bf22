// The blank test for passwords: only these commands decide what an empty password means.
#pragma once

#include <string_view>

namespace pavix {

// True when the text holds nothing but Unicode White_Space characters (or nothing at all).
// Bytes that are not UTF-8 count as content.
bool is_blank(std::string_view utf8);

}  // namespace pavix
