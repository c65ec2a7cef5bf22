// Reading the release manifest.
#include "shell/updater/manifest.h"

#include "shell/updater/updater_texts.h"

namespace pavix::updater {
namespace {

// Every manifest error carries the same prefix followed by the reason.
std::unexpected<UpdateError> bad_manifest(std::string_view why) {
  return fail(UpdateErrorKind::BadManifest, std::string(texts::kBadManifest) + std::string(why));
}

// An optional text member: absent and null are both "none"; anything else must be a string.
UpdateResult<std::optional<std::string>> optional_text(const json::Value& object,
                                                       std::string_view key) {
  const json::Value* v = object.find(key);
  if (v == nullptr || v->is_null()) {
    return std::optional<std::string>();
  }
  if (!v->is_string()) {
    return bad_manifest("\"" + std::string(key) + "\" is not a string");
  }
  return std::optional<std::string>(v->as_string());
}

// A missing member, a non-string and an empty string are all reported as missing; where names the
// platform, giving for example "linux-x86_64: \"url\" is missing".
UpdateResult<std::string> required_text(const json::Value& object, std::string_view key,
                                        std::string_view where) {
  const json::Value* v = object.find(key);
  if (v == nullptr || !v->is_string() || v->as_string().empty()) {
    return bad_manifest(std::string(where) + "\"" + std::string(key) + "\" is missing");
  }
  return v->as_string();
}

}  // namespace

// Every check passes before any field of m is filled, so a failure returns no partially built
// manifest.
UpdateResult<Manifest> parse_manifest(std::string_view text) {
  auto parsed = json::parse_value(text);
  if (!parsed) {
    return bad_manifest(parsed.error().text());
  }
  if (!parsed->is_object()) {
    return bad_manifest("not a JSON object");
  }
  Manifest m;
  // The version is required and must parse as a semantic version; its original text is kept beside
  // the parsed value.
  auto version = required_text(*parsed, "version", "");
  if (!version) {
    return std::unexpected(version.error());
  }
  auto semver = parse_version(*version);
  if (!semver) {
    return bad_manifest("\"version\" is not a semantic version: " + *version);
  }
  auto notes = optional_text(*parsed, "notes");
  if (!notes) {
    return std::unexpected(notes.error());
  }
  auto date = optional_text(*parsed, "pub_date");
  if (!date) {
    return std::unexpected(date.error());
  }
  m.version = std::move(*semver);
  m.version_text = std::move(*version);
  m.notes = std::move(*notes);
  m.pub_date = std::move(*date);
  // The whole document is kept so platform_entry can look up the platforms member later; it is
  // moved last because the lookups above read from it.
  m.raw = std::move(*parsed);
  return m;
}

// An absent platform key gives NoPlatform, while a missing platforms object or a malformed entry
// gives BadManifest.
UpdateResult<PlatformEntry> platform_entry(const Manifest& manifest, std::string_view platform) {
  const json::Value* platforms = manifest.raw.find("platforms");
  if (platforms == nullptr || !platforms->is_object()) {
    return bad_manifest("\"platforms\" is missing");
  }
  const json::Value* entry = platforms->find(platform);
  if (entry == nullptr) {
    return fail(UpdateErrorKind::NoPlatform, texts::kNoPlatform + std::string(platform));
  }
  if (!entry->is_object()) {
    return bad_manifest("the platform entry is not an object");
  }
  std::string where = std::string(platform) + ": ";
  auto url = required_text(*entry, "url", where);
  if (!url) {
    return std::unexpected(url.error());
  }
  auto signature = required_text(*entry, "signature", where);
  if (!signature) {
    return std::unexpected(signature.error());
  }
  return PlatformEntry{std::move(*url), std::move(*signature)};
}

// Chosen at compile time from the target architecture, and used as the key under "platforms"; an
// unlisted architecture gets "linux-unknown".
std::string_view current_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

}  // namespace pavix::updater
