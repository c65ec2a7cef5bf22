// The page's permission set: which shell and plugin commands the page may call, and the opener's
// scope.
#include <cctype>

#include "config/app_context.h"
#include "config/context_data.h"
#include "config/texts.h"

namespace pavix::config {
namespace {

// '*' matches any run of characters, everything else itself.
bool glob_match(std::string_view pattern, std::string_view text) {
  // Backtracking match. star records the last '*' in the pattern and resume the text position it
  // began absorbing from. On a mismatch the star absorbs one more character and matching restarts
  // just after it. For "a*b" against "axb": 'a' matches, '*' sets star=1 and resume=1, 'x' fails
  // against 'b', so t=2, and then 'b' matches.
  size_t p = 0;
  size_t t = 0;
  size_t star = std::string_view::npos;
  size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
      continue;
    }
    if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
      continue;
    }
    if (star == std::string_view::npos) {
      return false;
    }
    p = star + 1;
    t = ++resume;
  }
  // Stars left at the pattern's end match the empty rest of the text. An empty pattern matches
  // only empty text.
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

// An empty pattern list matches nothing.
bool any_match(std::span<const std::string_view> patterns, std::string_view text) {
  for (std::string_view pattern : patterns) {
    if (glob_match(pattern, text)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::span<const std::string_view> PagePermissions::allowed_commands() const {
  return generated::kAllowedCommands;
}

const AccessEntry& PagePermissions::access() const {
  return generated::kAccess;
}

const UrlScope& PagePermissions::opener_scope() const {
  return generated::kOpenerScope;
}

std::span<const PermissionManifest> PagePermissions::manifests() const {
  return generated::kManifests;
}

// kAllowedCommands is indexed by the table's slots, so the candidate entry is compared once with
// the key.
bool PagePermissions::is_allowed_key(std::string_view key) const {
  const int32_t index = phash::candidate(generated::kAllowedCommandTable, key);
  if (index == phash::kEmptySlot) {
    return false;
  }
  return generated::kAllowedCommands[static_cast<size_t>(index)] == key;
}

// Returns nullopt when the call passes, otherwise the refusal text built around the key.
std::optional<std::string> PagePermissions::check_plugin_command(std::string_view key,
                                                                 std::string_view window_label,
                                                                 bool local_origin) const {
  const AccessEntry& entry = access();
  // All three conditions must hold. An entry marked local_origin_only refuses non-local origins,
  // and an empty window_patterns list refuses every window.
  const bool allowed = is_allowed_key(key) && (local_origin || !entry.local_origin_only) &&
                       any_match(entry.window_patterns, window_label);
  if (allowed) {
    return std::nullopt;
  }
  std::string text(texts::kAclRefusedPrefix);
  text += key;
  text += texts::kAclRefusedSuffix;
  return text;
}

bool opener_url_allowed(std::string_view url) {
  // A URL scheme is case-insensitive; compare it in lower case so "HTTPS://" is not refused.
  std::string normalised(url);
  // Without a colon there is no scheme, and the URL is refused.
  const size_t colon = normalised.find(':');
  if (colon == std::string::npos) {
    return false;
  }
  // Only the scheme before the first colon is lowered, so the rest keeps its case in the pattern
  // comparison.
  for (size_t i = 0; i < colon; ++i) {
    normalised[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(normalised[i])));
  }
  const UrlScope& scope = generated::kOpenerScope;
  // A deny match wins over any allow match. A URL no allow pattern matches is refused.
  return !any_match(scope.deny, normalised) && any_match(scope.allow, normalised);
}

}  // namespace pavix::config
