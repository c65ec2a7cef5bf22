// The one error type of the vault core. Only its display text ever reaches the page.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace pavix {

// Order matters: it is the order in which the variants are documented to callers.
enum class ErrorKind {
  Crypto,
  Io,
  Json,
  PasswordMismatch,
  SessionInvalid,
  InvalidFormat,
  Other,
};

class AppError {
 public:
  static AppError crypto(std::string detail);
  // The system's description of errno_value plus " (os error N)".
  static AppError io_from_errno(int errno_value);
  // An I/O failure the vault core raises itself ("failed to write whole buffer", ...).
  static AppError io(std::string detail);
  // detail is the JSON reader's message, its position already appended where it has one.
  static AppError json(std::string detail);
  static AppError password_mismatch();
  static AppError session_invalid();
  static AppError invalid_format(std::string detail);
  static AppError other(std::string detail);

  ErrorKind kind() const {
    return kind_;
  }
  const std::string& detail() const {
    return detail_;
  }
  std::string display_text() const;

  friend bool operator==(const AppError&, const AppError&) = default;

 private:
  AppError(ErrorKind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  ErrorKind kind_;
  std::string detail_;
};

template <typename T>
using Result = std::expected<T, AppError>;

// The display text as a JSON string value, ready to be sent as a rejection.
std::string error_to_string(AppError error);

// InvalidFormat for an unreadable "settings.json"; reader_text carries its position.
AppError settings_parse_error(std::string reader_text);

}  // namespace pavix
