// Checking a string value that a reader does not keep, with the errors of keeping it.
#include "vault/json/json_reader.h"

namespace pavix::json {

Parsed<> Reader::check_str() {
  const size_t start = index_;
  // Plain ASCII up to the closing quotation mark reads the same kept or not; anything else
  // (escapes, other bytes, a fault) goes the full way so that it fails exactly as it would.
  const bool non_ascii = skip_to_string_stop();
  if (!non_ascii && index_ < size_ && data_[index_] == '"') {
    ++index_;
    return {};
  }
  index_ = start;
  return parse_str(scratch_);
}

}  // namespace pavix::json
