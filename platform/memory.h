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

// Asks that the whole huge pages inside [data, data + size) be backed by huge pages when
// first touched: fewer page faults for a large buffer. Advice only.
void preferHugePages(void* data, std::size_t size);

}  // namespace trevask
