#include "platform/scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/hidden_files.h"
#include "platform/signals.h"

namespace trevask {

Result<FileDescriptor> createScratchFile(const std::string& folder) {
    const std::string where = folder.empty() ? "." : folder;
    const int fd = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return FileDescriptor(fd);
    // File systems without unnamed files: a named one, removed at once. The stop signals
    // wait in between, so that none can leave it behind.
    std::string pattern = hiddenFilePattern(where, "trevask-scratch");
    const StopSignalsHeld held;
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named < 0) return lastError();
    ::unlink(pattern.c_str());
    return FileDescriptor(named);
}

}  // namespace trevask
