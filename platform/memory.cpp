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

bool growHeapsInLargeSteps() {
    // Setting the step stops the library from raising, as blocks are freed, the size
    // from which a block gets pages of its own from the system: that size is set here,
    // so that a large block freed and taken again (a buffer per piece of work) reuses
    // the heap's pages instead of faulting in fresh ones each time.
    static const bool done = !addressSpaceLimited() && ::mallopt(M_TOP_PAD, 64 << 20) != 0 &&
                             ::mallopt(M_MMAP_THRESHOLD, 32 << 20) != 0;
    return done;
}

void fitHeapsToAnAddressLimit() {
    static const bool done = addressSpaceLimited() && ::mallopt(M_ARENA_MAX, 1) != 0;
    (void)done;
}

std::size_t stacksWithinTheAddressLimit(std::size_t stackSize) {
    const std::size_t limit = addressLimit();
    return limit == 0 ? SIZE_MAX : limit / 8 / std::max<std::size_t>(stackSize, 1);
}

namespace {
constexpr std::uintptr_t HugePage = std::uintptr_t{2} << 20;
}  // namespace

void HugePageAdvice::cover(const void* data, std::size_t size, std::size_t coming) {
    if (size == 0) return;
    // The heap writes a note of its own right after a block as it hands it out, and a
    // page touched before its advice stays small: the pages where the next block of this
    // size and its note will come are advised with this one. (Large blocks are mappings
    // of their own, placed below the last: they need no more than a huge page ahead.)
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t ahead = std::min<std::uintptr_t>(HugePage + std::min<std::uintptr_t>(size, HugePage), coming);
    if (at >= from_ && at + size + ahead <= end_) return;
    // The huge page where the blocks will end is left small: it would hold memory that
    // nothing uses.
    const std::uintptr_t last = coming == SIZE_MAX ? UINTPTR_MAX : (at + size + coming) & ~(HugePage - 1);
    // A block that goes on from the pages advised last starts in an advised huge page;
    // any other is advised from the first huge page wholly its own, as the one it starts
    // in may begin before the memory the system has mapped there.
    begin_ = at >= from_ && at < reach_ ? std::max(begin_, at & ~(HugePage - 1)) : (at + HugePage - 1) & ~(HugePage - 1);
    from_ = at;
    reach_ = std::max(begin_, std::min((at + size + 2 * ahead + HugePage - 1) & ~(HugePage - 1), last));
    end_ = begin_;
    if (reach_ == begin_) return;
    // Addresses of the range that nothing maps are passed over by the system; the heap
    // may map them soon (it grows at its end), so they are advised again with the next block.
    if (::madvise(reinterpret_cast<void*>(begin_), reach_ - begin_, MADV_HUGEPAGE) == 0) end_ = reach_;
}

}  // namespace trevask
