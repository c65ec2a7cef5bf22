// The release manifest the update server publishes:
//   {"version": "0.2.0", "notes": "...", "pub_date": "2026-01-31T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<Base64 of .minisig>"}}}
// notes and pub_date may be absent or null; other keys are kept in the raw value and ignored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/updater/semver.h"
#include "shell/updater/update_error.h"
#include "vault/json/json_value.h"

namespace pavix::updater {

struct Manifest {
  Version version;
  std::string version_text;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  json::Value raw;
};

struct PlatformEntry {
  std::string url;
  std::string signature;
};

UpdateResult<Manifest> parse_manifest(std::string_view text);

// The download for one platform key such as "linux-x86_64". Its address is checked when it is
// fetched, so a non-HTTPS one fails the download, where the dialog can show why.
UpdateResult<PlatformEntry> platform_entry(const Manifest& manifest, std::string_view platform);

// This build's platform key.
std::string_view current_platform();

}  // namespace pavix::updater
