// The decrypted "data.enc" plaintext: what reads writes back compact and reads equal.
#include "fuzz_check.h"
#include "vault/record_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pavix;
  fuzz::check_text_reader(fuzz::as_text(data, size), groups_from_slice, groups_to_vec);
  return 0;
}
