// The error value of the JSON readers: a fixed message, plus a position for text input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "commands/app_error.h"

namespace pavix::json {

struct Position {
  uint64_t line = 1;
  // Bytes read on the line up to and including the one where reading stopped.
  uint64_t column = 0;

  friend bool operator==(const Position&, const Position&) = default;
};

class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, Position position)
      : message_(std::move(message)), position_(position) {}

  const std::string& message() const {
    return message_;
  }
  const std::optional<Position>& position() const {
    return position_;
  }

  // The message, then " at line L column C" when the error has a position.
  std::string text() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string message_;
  std::optional<Position> position_;
};

}  // namespace pavix::json

namespace pavix {

// The Json variant of AppError carrying this reader error's text.
inline AppError json_app_error(const json::Error& error) {
  return AppError::json(error.text());
}

}  // namespace pavix
