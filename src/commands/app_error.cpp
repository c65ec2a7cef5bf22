// Display texts of AppError and its conversion into a rejection value.
#include "commands/app_error.h"

#include <cstring>

#include "commands/error_texts.h"

namespace pavix {

namespace {

std::string describe_errno(int errno_value) {
  char buffer[256] = {};
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(errno_value, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(errno_value) + ")";
}

void append_json_string(std::string& out, std::string_view text) {
  static const char* kHex = "0123456789abcdef";
  out.push_back('"');
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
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

std::string error_to_string(AppError error) {
  std::string out;
  append_json_string(out, error.display_text());
  return out;
}

AppError settings_parse_error(std::string reader_text) {
  return AppError::invalid_format(texts::kSettingsParseFailed + std::move(reader_text));
}

}  // namespace pavix
