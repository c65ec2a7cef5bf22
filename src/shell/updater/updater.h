// The update operations behind the plugin commands: check, download with verification, install.
// GTK-free and synchronous; the plugin runs them on worker threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/updater/https_fetch.h"
#include "shell/updater/manifest.h"
#include "shell/updater/update_error.h"

namespace pavix::updater {

inline constexpr uint64_t kMaxManifestBytes = 1024 * 1024;
inline constexpr uint64_t kMaxDownloadBytes = 256 * 1024 * 1024;
// A server that trickles bytes would otherwise hold the check, or the dialog's download, open
// for days. The manifest is small: a whole deadline. The download may be large on a slow link:
// only a floor on its speed.
inline constexpr TransferLimits kCheckLimits{.total = std::chrono::seconds(30)};
inline constexpr TransferLimits kDownloadLimits{.floor_bytes_per_second = 1024,
                                                .floor_window = std::chrono::seconds(30)};

struct UpdaterSettings {
  std::string endpoint;
  // Standard Base64 of the minisign public-key file every download must be signed with.
  std::string pubkey;
  std::string current_version;
  std::string platform{current_platform()};
  // The installed program that an update replaces.
  std::filesystem::path target;
  // PEM certificate authorities; empty: the build's PAVIX_UPDATER_CA_FILE, and when that is
  // empty too (releases), the system's trust store.
  std::string ca_file;
  uint64_t max_manifest_bytes = kMaxManifestBytes;
  uint64_t max_download_bytes = kMaxDownloadBytes;
  // Tests shorten these; the program keeps the defaults.
  TransferLimits check_limits = kCheckLimits;
  TransferLimits download_limits = kDownloadLimits;
};

// A published version newer than the running one, with its download.
struct Release {
  std::string version;
  std::string current_version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  PlatformEntry download;
  json::Value raw;
};

class DownloadObserver : public FetchObserver {
 public:
  // Once the whole file has arrived, before it is verified.
  virtual void finished() = 0;
};

// nullopt when the published version is not newer than current_version.
UpdateResult<std::optional<Release>> check_for_update(const UpdaterSettings& settings);

// The downloaded file, returned only once it verifies against settings.pubkey.
UpdateResult<std::string> download_update(const UpdaterSettings& settings, const Release& release,
                                          DownloadObserver* observer);

// verified must come from download_update.
UpdateResult<void> install_update(const UpdaterSettings& settings, std::string_view verified);

}  // namespace pavix::updater
