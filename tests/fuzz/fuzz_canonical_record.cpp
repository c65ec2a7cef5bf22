// "data.enc" read as it streams: whatever the streamed salt read and the streamed open take, the
// general reader takes too, with the same salt and the same plaintext.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "fuzz_check.h"
#include "vault/canonical_record.h"
#include "vault/record_json.h"
#include "vault/sealed_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pavix;
  const std::string_view text = fuzz::as_text(data, size);
  // An in-memory file, so that the streamed reads meet the input as a file, with no disk.
  const int fd = ::memfd_create("data.enc", MFD_CLOEXEC);
  fuzz::check(fd >= 0, "memfd_create");
  fuzz::check(::write(fd, data, size) == static_cast<ssize_t>(size), "write");
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  if (auto stamp = read_canonical_record_stamp(path)) {
    auto general = parse_payload(text);
    fuzz::check(general.has_value(), "streamed stamp of a text the reader refuses");
    fuzz::check(general->salt == stamp->salt, "streamed salt differs", stamp->salt);
    fuzz::check(general->nonce == stamp->nonce, "streamed nonce differs", stamp->nonce);
    fuzz::check(read_canonical_head_stamp(path) == stamp, "head stamp differs");
  }
  SessionKey key;
  std::fill(key.bytes().begin(), key.bytes().end(), uint8_t{7});
  if (auto opened = open_canonical_record(path, key)) {
    auto payload = parse_payload_view(text);
    fuzz::check(payload.has_value(), "streamed open of a text the reader refuses");
    auto general = open_with_session_key(key, *payload);
    fuzz::check(general.has_value(), "streamed open of a record that does not open");
    fuzz::check(*general == opened->plaintext, "streamed plaintext differs");
    fuzz::check(opened->stamp.salt == payload->salt && opened->stamp.nonce == payload->nonce,
                "streamed stamp differs");
  }
  ::close(fd);
  return 0;
}
