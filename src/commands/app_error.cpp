// Display texts of AppError and its conversion into a rejection value.
#include "commands/app_error.h"

#include <cstring>

#include "commands/error_texts.h"
#include "vault/json/json_writer.h"

namespace pavix {

namespace {

// The result is the system text plus the number. For errno 2 it reads "<system text> (os error
// 2)".
std::string describe_errno(int errno_value) {
  char buffer[256] = {};
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(errno_value, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(errno_value) + ")";
}

}  // namespace

AppError AppError::crypto(std::string detail) {
  return AppError(ErrorKind::Crypto, std::move(detail));
}
AppError AppError::io_from_errno(int errno_value) {
  return AppError(ErrorKind::Io, describe_errno(errno_value));
}
AppError AppError::io(std::string detail) {
  return AppError(ErrorKind::Io, std::move(detail));
}
AppError AppError::json(std::string detail) {
  return AppError(ErrorKind::Json, std::move(detail));
}
AppError AppError::password_mismatch() {
  return AppError(ErrorKind::PasswordMismatch, {});
}
AppError AppError::session_invalid() {
  return AppError(ErrorKind::SessionInvalid, {});
}
AppError AppError::invalid_format(std::string detail) {
  return AppError(ErrorKind::InvalidFormat, std::move(detail));
}
AppError AppError::other(std::string detail) {
  return AppError(ErrorKind::Other, std::move(detail));
}

// Kinds that carry a detail get their prefix from error_texts followed by the detail.
// PasswordMismatch and SessionInvalid give a fixed text and ignore detail_. The final return is
// reached only for a value outside the listed kinds.
std::string AppError::display_text() const {
  switch (kind_) {
    case ErrorKind::Crypto: return texts::kCryptoPrefix + detail_;
    case ErrorKind::Io: return texts::kIoPrefix + detail_;
    case ErrorKind::Json: return texts::kJsonPrefix + detail_;
    case ErrorKind::PasswordMismatch: return texts::kPasswordMismatch;
    case ErrorKind::SessionInvalid: return texts::kSessionInvalid;
    case ErrorKind::InvalidFormat: return texts::kInvalidFormatPrefix + detail_;
    case ErrorKind::Other: return texts::kOtherPrefix + detail_;
  }
  return {};
}

// The error is taken by value and its display text encoded with the JSON writer, so the page
// receives a JSON string rather than raw text.
std::string error_to_string(AppError error) {
  std::string out;
  json::write_json_string(out, error.display_text());
  return out;
}

// The reader's text, position included, follows the settings-failure text. The display text then
// puts the invalid-format prefix in front of both.
AppError settings_parse_error(std::string reader_text) {
  return AppError::invalid_format(texts::kSettingsParseFailed + std::move(reader_text));
}

}  // namespace pavix
