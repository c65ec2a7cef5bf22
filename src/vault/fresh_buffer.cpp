#include "vault/fresh_buffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace pavix {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// Below this, the few huge pages a buffer could hold are not worth the call.
constexpr std::size_t kAdviseFrom = 4 * kHugePage;

}  // namespace

void advise_huge_pages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  if (size < kAdviseFrom) {
    return;
  }
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
  if (last > first) {
    // Only a hint: where it is refused, the buffer works as before.
    (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace pavix
