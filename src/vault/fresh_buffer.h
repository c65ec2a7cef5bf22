// Large fresh buffers: on some machines each first touch of a fresh 4 KiB page costs more than
// the work done on it, so a buffer of several megabytes asks the kernel for huge pages before
// it is written. The memory is still released when the buffer is freed.
#pragma once

#include <cstddef>

namespace pavix {

// Hints the 2 MiB-aligned part of [data, data + size) for transparent huge pages. Only buffers
// not yet written benefit; smaller buffers, and systems without the hint, are left as they are.
void advise_huge_pages(void* data, std::size_t size);

}  // namespace pavix
