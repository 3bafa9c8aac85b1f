// The temporary files that runs keep beside their outputs, so that a program stopped
// by a signal can remove them on its way out.
#pragma once

#include <string>

namespace trevask {

// Notes a temporary file. Returns false when no more can be noted, or the path is too
// long to keep; the file is then only removed by the run itself.
bool noteTemporaryFile(const std::string& path);
// Forgets a file noted before (it was renamed or removed).
void forgetTemporaryFile(const std::string& path);
// Removes every noted file. Safe in a signal handler: it only calls unlink() on paths
// kept in fixed storage.
void removeTemporaryFiles() noexcept;

}  // namespace trevask
