// Display text of a JSON reader error.
#include "vault/json/json_error.h"

#include "vault/json/json_messages.h"

namespace pavix::json {

std::string Error::text() const {
  if (!position_) {
    return message_;
  }
  std::string out = message_;
  out += messages::kAtLine;
  out += std::to_string(position_->line);
  out += messages::kColumn;
  out += std::to_string(position_->column);
  return out;
}

}  // namespace pavix::json
