// The generated constants of the application context; only the context builders include this.
#pragma once

#include "config/app_context.h"
#include "config/perfect_hash.h"

namespace pavix::config::generated {

extern const BuildConfig kBuildConfig;
extern const std::string_view kAuthors;
extern const std::string_view kDescription;
extern const std::string_view kLibraryName;
extern const WindowIcon kWindowIcon;
extern const std::span<const uint8_t> kTrayIconPng;
extern const std::span<const std::string_view> kAllowedCommands;
extern const phash::Table kAllowedCommandTable;
extern const AccessEntry kAccess;
extern const UrlScope kOpenerScope;
extern const std::span<const PermissionManifest> kManifests;

}  // namespace pavix::config::generated
