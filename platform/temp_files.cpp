#include "platform/temp_files.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstring>

namespace trevask {
namespace {

// A slot is read by a signal handler at any moment, so its path is complete before
// `used` says so, and `used` is cleared before the path changes.
struct Slot {
    std::atomic<bool> used{false};
    char path[PATH_MAX + 1];
};

std::array<Slot, 32> slots;  // two for each file of a run, while its files are put in place

}  // namespace

bool noteTemporaryFile(const std::string& path) {
    if (path.size() > PATH_MAX) return false;
    for (Slot& slot : slots) {
        if (slot.used.load(std::memory_order_acquire)) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.used.store(true, std::memory_order_release);
        return true;
    }
    return false;
}

void forgetTemporaryFile(const std::string& path) {
    for (Slot& slot : slots)
        if (slot.used.load(std::memory_order_acquire) && path == slot.path)
            slot.used.store(false, std::memory_order_release);
}

void removeTemporaryFiles() noexcept {
    for (Slot& slot : slots)
        if (slot.used.load(std::memory_order_acquire)) ::unlink(slot.path);
}

}  // namespace trevask
