// Wiping of password buffers.
#include "commands/secret_text.h"

#include "vault/secure_wipe.h"

namespace pavix {

void wipe_string(std::string& text) {
  // Growing to the capacity never reallocates, so every byte the string owns becomes
  // addressable; resize zero-fills the tail, the cleanse covers the rest.
  text.resize(text.capacity());
  secure_wipe(text.data(), text.size());
  text.clear();
}

}  // namespace pavix
