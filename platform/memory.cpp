#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

namespace trevask {

void returnFreeMemory() { ::malloc_trim(0); }

void growHeapsInLargeSteps() {
    static const bool done = ::mallopt(M_TOP_PAD, 64 << 20) != 0;
    (void)done;
}

void preferHugePages(void* data, std::size_t size) {
    constexpr std::uintptr_t HugePage = std::uintptr_t{2} << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + HugePage - 1) & ~(HugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(HugePage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace trevask
