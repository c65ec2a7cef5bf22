// Check, download-and-verify and install, in terms of the fetch, manifest, minisign and install
// pieces.
#include "shell/updater/updater.h"

#include "shell/updater/install.h"
#include "shell/updater/minisign.h"
#include "shell/updater/release_comment.h"
#include "shell/updater/updater_texts.h"

namespace pavix::updater {
namespace {

FetchOptions fetch_options(const UpdaterSettings& settings, uint64_t max_bytes,
                           TransferLimits limits) {
  std::string ca_file = settings.ca_file.empty() ? PAVIX_UPDATER_CA_FILE : settings.ca_file;
  return FetchOptions{std::move(ca_file), max_bytes, "Pavix/" + settings.current_version, limits};
}

}  // namespace

UpdateResult<std::optional<Release>> check_for_update(const UpdaterSettings& settings) {
  // A broken key is a broken configuration: offer nothing that could never be installed.
  auto key = decode_public_key_setting(settings.pubkey);
  if (!key) {
    return std::unexpected(key.error());
  }
  auto current = parse_version(settings.current_version);
  if (!current) {
    return fail(UpdateErrorKind::BadConfig, texts::kBadVersion + settings.current_version);
  }
  auto body =
      https_get(settings.endpoint, fetch_options(settings, settings.max_manifest_bytes, settings.check_limits), nullptr);
  if (!body) {
    return std::unexpected(body.error());
  }
  auto manifest = parse_manifest(*body);
  if (!manifest) {
    return std::unexpected(manifest.error());
  }
  if (!is_newer(manifest->version, *current)) {
    return std::optional<Release>();
  }
  auto entry = platform_entry(*manifest, settings.platform);
  if (!entry) {
    return std::unexpected(entry.error());
  }
  return std::optional<Release>(Release{
      .version = manifest->version_text,
      .current_version = settings.current_version,
      .notes = manifest->notes,
      .pub_date = manifest->pub_date,
      .download = std::move(*entry),
      .raw = std::move(manifest->raw),
  });
}

UpdateResult<std::string> download_update(const UpdaterSettings& settings, const Release& release,
                                          DownloadObserver* observer) {
  auto key = decode_public_key_setting(settings.pubkey);
  if (!key) {
    return std::unexpected(key.error());
  }
  // A malformed signature is refused before a single byte is fetched.
  auto signature = decode_signature_setting(release.download.signature);
  if (!signature) {
    return std::unexpected(signature.error());
  }
  auto bytes = https_get(
      release.download.url,
      fetch_options(settings, settings.max_download_bytes, settings.download_limits), observer);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  if (observer != nullptr) {
    observer->finished();
  }
  auto verified = verify_signature(*key, *signature, *bytes);
  if (!verified) {
    return std::unexpected(verified.error());
  }
  // Only now is the comment known to be the signer's: it must name this offer, or the manifest
  // could pass an older signed build off as newer.
  if (!comment_names_release(signature->trusted_comment, release.version, settings.platform)) {
    return fail(UpdateErrorKind::ReleaseMismatch,
                texts::kReleaseMismatch + release.version + texts::kReleaseMismatchFor +
                    settings.platform + texts::kReleaseMismatchEnd);
  }
  return std::move(*bytes);
}

UpdateResult<void> install_update(const UpdaterSettings& settings, std::string_view verified) {
  return install_program(settings.target, verified);
}

}  // namespace pavix::updater
