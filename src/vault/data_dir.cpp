// Finding and creating the application data directory.
#include "vault/data_dir.h"

#include "commands/error_texts.h"
#include "vault/file_io.h"
#include "vault/private_folder.h"

namespace pavix {

Result<std::filesystem::path> ensure_app_data_dir(const AppHandle& app) {
  auto dir = app.app_data_dir();
  if (!dir) {
    return std::unexpected(AppError::other(texts::kDataDirFailed + dir.error()));
  }
  auto status = file_status(*dir);
  if (!status) {
    return std::unexpected(std::move(status.error()));
  }
  if (*status == FileStatus::Present) {
    // Private before anything in it is opened or locked: another account that could enter it
    // now could keep a descriptor of what the owner makes there later.
    make_folder_private(*dir);
    return *dir;
  }
  // Only its owner may enter it, so nobody else can copy the verifier for offline guessing.
  if (int error = create_private_folder(*dir); error != 0) {
    return std::unexpected(AppError::io_from_errno(error));
  }
  return *dir;
}

Result<LockedDataDir> lock_app_data_dir(const AppHandle& app) {
  auto dir = ensure_app_data_dir(app);
  if (!dir) {
    return std::unexpected(std::move(dir.error()));
  }
  auto lock = lock_folder(*dir);
  if (!lock) {
    return std::unexpected(std::move(lock.error()));
  }
  return LockedDataDir{std::move(*dir), std::move(*lock)};
}

Result<bool> is_password_set(const AppHandle& app) {
  auto dir = ensure_app_data_dir(app);
  if (!dir) {
    return std::unexpected(dir.error());
  }
  auto status = file_status(*dir / kAuthFileName);
  if (!status) {
    return std::unexpected(std::move(status.error()));
  }
  return *status == FileStatus::Present;
}

}  // namespace pavix
