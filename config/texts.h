// Fixed texts of the build configuration and the permission check, in one place.
#pragma once

#include <string_view>

namespace pavix::config::texts {

// A refused plugin call reads "Command " KEY " not allowed by ACL".
inline constexpr std::string_view kAclRefusedPrefix = "Command ";
inline constexpr std::string_view kAclRefusedSuffix = " not allowed by ACL";

inline constexpr std::string_view kPageFileDamaged = "embedded page file does not decompress: ";
inline constexpr std::string_view kVersionUnparsable =
    "the built-in package version does not parse: ";

}  // namespace pavix::config::texts
