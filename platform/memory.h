// Handing memory back to the system.
#pragma once

#include <cstddef>

namespace trevask {

// Returns the free memory of the heap to the system, where it can, before a large allocation.
void returnFreeMemory();

// Lets every heap of the process grow in large steps: threads that make many allocations
// at once then seldom wait for one another on the system's lock of the address space.
// Room taken but not yet written to costs no memory. Call it before such work; calling
// it again does nothing more.
void growHeapsInLargeSteps();

// Under a limit on the address space (ulimit -v), makes the threads share one heap that
// grows in small steps: a heap of a thread's own takes 64 MiB of the address space
// before it holds a byte, so that a few threads would leave less room than one thread
// needs. Call it before threads are started; calling it again does nothing more.
void fitHeapsToAnAddressLimit();

// How many thread stacks of `stackSize` bytes fit in an eighth of the address space that
// a limit (ulimit -v) leaves, so that threads never take the room the data needs; no
// bound without a limit.
std::size_t stacksWithinTheAddressLimit(std::size_t stackSize);

// Asks that the whole huge pages inside [data, data + size) be backed by huge pages when
// first touched: fewer page faults for a large buffer. Advice only.
void preferHugePages(void* data, std::size_t size);

}  // namespace trevask
