// The process as the program finds it: its standard descriptors and the paths that name
// its open descriptors.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace trevask {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file the
// program opens later takes one of their numbers: a temporary file that became standard
// input would be read back as a dataset. Returns which of the three were closed.
std::array<bool, 3> reserveStandardDescriptors() noexcept;

// The descriptor of this process that `path` names through /proc/self/fd/N,
// /proc/PID/fd/N, /dev/fd/N or /dev/stdout and its kin (links followed), when it is
// open; nullopt for any other path. Writing to such a path must go through the open
// descriptor, as it stands: opened anew, the file would be emptied or replaced.
std::optional<int> descriptorNamedBy(const std::string& path);

// From now on an allocation that fails where no handler can catch it (in the
// constructor of a static, in a destructor or another noexcept function) removes the
// temporary files, writes `line` to standard error and ends the program with exit 1;
// any other exception that no handler takes aborts as before. `line` must live as long
// as the process; writing it takes no memory.
void exitOnUncaughtOutOfMemory(const char* line) noexcept;

}  // namespace trevask
