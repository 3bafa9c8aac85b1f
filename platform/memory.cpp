#include "platform/memory.h"

#include <malloc.h>

namespace trevask {

void returnFreeMemory() { ::malloc_trim(0); }

}  // namespace trevask
