// "auth.json" text: what reads writes back and reads equal; errors point inside the input.
#include "fuzz_check.h"
#include "vault/record_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pavix;
  fuzz::check_text_reader(fuzz::as_text(data, size), parse_auth, auth_to_pretty_json);
  return 0;
}
