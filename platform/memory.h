// Handing memory back to the system.
#pragma once

namespace trevask {

// Returns the free memory of the heap to the system, where it can, before a large allocation.
void returnFreeMemory();

}  // namespace trevask
