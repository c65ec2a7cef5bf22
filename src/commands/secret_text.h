// Password buffers that are wiped over their whole allocation when they end.
#pragma once

#include <string>
#include <string_view>

#include "vault/secure_wipe.h"

namespace pavix {

// A password argument copy; wiped on every path out of the scope that holds it.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string text) : text_(std::move(text)) {}
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) {
    wipe_string(other.text_);
  }
  SecretText& operator=(SecretText&&) = delete;
  ~SecretText() {
    wipe_string(text_);
  }

  std::string_view view() const {
    return text_;
  }

 private:
  std::string text_;
};

}  // namespace pavix
