// The updater's error value: a kind for callers and tests, and the text the page shows.
#pragma once

#include <expected>
#include <string>

namespace pavix::updater {

enum class UpdateErrorKind {
  BadConfig,
  InsecureUrl,
  Network,
  HttpStatus,
  TooLarge,
  BadManifest,
  NoPlatform,
  BadSignature,
  KeyMismatch,
  VerifyFailed,
  ReleaseMismatch,
  InstallFailed,
  BadArguments,
  UnknownResource,
  NotDownloaded,
  Busy,
};

struct UpdateError {
  UpdateErrorKind kind;
  std::string message;
};

template <typename T>
using UpdateResult = std::expected<T, UpdateError>;

inline std::unexpected<UpdateError> fail(UpdateErrorKind kind, std::string message) {
  return std::unexpected(UpdateError{kind, std::move(message)});
}

}  // namespace pavix::updater
