// Handing memory back to the system.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trevask {

// Returns the free memory of the heap to the system, where it can, before a large allocation.
void returnFreeMemory();

// Lets every heap of the process grow in large steps: threads that make many allocations
// at once then seldom wait for one another on the system's lock of the address space.
// Room taken but not yet written to costs no memory. Call it before such work; calling
// it again does nothing more. False when the heaps keep growing in small steps (under a
// limit on the address space).
bool growHeapsInLargeSteps();

// Under a limit on the address space (ulimit -v), makes the threads share one heap that
// grows in small steps: a heap of a thread's own takes 64 MiB of the address space
// before it holds a byte, so that a few threads would leave less room than one thread
// needs. Call it before threads are started; calling it again does nothing more.
void fitHeapsToAnAddressLimit();

// How many thread stacks of `stackSize` bytes fit in an eighth of the address space that
// a limit (ulimit -v) leaves, so that threads never take the room the data needs; no
// bound without a limit.
std::size_t stacksWithinTheAddressLimit(std::size_t stackSize);

// Asks for huge pages under heap blocks as they are taken, for data that fills many
// blocks one after another (the heap hands them out side by side): every huge page a
// block reaches into is advised whole, with the neighbours it holds, and so are the
// pages after it where the next blocks will come, so that the blocks are first touched
// 2 MiB at a time instead of 4 KiB. A block inside the pages advised last costs no call
// to the system. Advice only.
class HugePageAdvice {
public:
    // `coming`: the most bytes the blocks after this one will take (SIZE_MAX when not
    // known); the huge page where they end is not advised.
    void cover(const void* data, std::size_t size, std::size_t coming);

private:
    std::uintptr_t from_ = 0;             // the block that asked last
    std::uintptr_t begin_ = 0, end_ = 0;  // the pages advised then
    std::uintptr_t reach_ = 0;            // the end of the pages asked for then, mapped or not
};

}  // namespace trevask
