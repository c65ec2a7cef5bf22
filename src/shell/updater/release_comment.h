// The signed trusted comment binds a signature to one release: the manifest's version and
// platform are not signed themselves, so the comment must name them.
#pragma once

#include <string_view>

namespace pavix::updater {

// True when the comment, fields "name:value" separated by spaces or tabs, holds exactly one
// "version:" field equal to version and exactly one "platform:" field equal to platform.
// Other fields (timestamp, file, ...) are allowed and ignored.
bool comment_names_release(std::string_view trusted_comment, std::string_view version,
                           std::string_view platform);

}  // namespace pavix::updater
