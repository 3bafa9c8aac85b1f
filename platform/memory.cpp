#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

namespace trevask {

void returnFreeMemory() { ::malloc_trim(0); }

namespace {

// The limit on the address space, 0 when there is none.
std::size_t addressLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return static_cast<std::size_t>(limit.rlim_cur);
}

bool addressSpaceLimited() { return addressLimit() != 0; }

}  // namespace

void growHeapsInLargeSteps() {
    static const bool done = !addressSpaceLimited() && ::mallopt(M_TOP_PAD, 64 << 20) != 0;
    (void)done;
}

void fitHeapsToAnAddressLimit() {
    static const bool done = addressSpaceLimited() && ::mallopt(M_ARENA_MAX, 1) != 0;
    (void)done;
}

std::size_t stacksWithinTheAddressLimit(std::size_t stackSize) {
    const std::size_t limit = addressLimit();
    return limit == 0 ? SIZE_MAX : limit / 8 / std::max<std::size_t>(stackSize, 1);
}

void preferHugePages(void* data, std::size_t size) {
    constexpr std::uintptr_t HugePage = std::uintptr_t{2} << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + HugePage - 1) & ~(HugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(HugePage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace trevask
