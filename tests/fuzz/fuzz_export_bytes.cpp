// The decrypted backup plaintext: what reads writes back (compact and pretty) and reads equal.
#include "fuzz_check.h"
#include "vault/record_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pavix;
  fuzz::check_text_reader(fuzz::as_text(data, size), export_package_from_slice,
                          export_package_to_compact_json, export_package_to_pretty_json);
  return 0;
}
