// "settings.json" text: what reads writes back (pretty and compact) and reads equal.
#include "fuzz_check.h"
#include "vault/record_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pavix;
  fuzz::check_text_reader(fuzz::as_text(data, size), parse_settings, settings_to_pretty_json,
                          settings_to_compact_json);
  return 0;
}
