// The hidden files that runs keep beside their outputs for a while (a finished file
// before it takes its name, the old file kept until every file of the run is in place),
// named so that a later run can tell them from any other file and remove those that a
// run killed on the way left behind.
#pragma once

#include <string>

namespace trevask {

// A hidden path in `folder` for a file that stands in for `name`, ending in "XXXXXX"
// for the caller to make unique: ".NAME.trevask-N-P-S.XXXXXX", where N, P and S are
// this process's namespace, id and start time, and NAME is cut so that the whole
// stays within the folder's longest name.
std::string hiddenFilePattern(const std::string& folder, const std::string& name);

// Replaces the trailing "XXXXXX" of `pattern` by letters that differ from one call to
// the next and from one process to another.
void fillUnique(std::string& pattern, unsigned attempt);

// Removes from `folder` the hidden files of runs of this program whose process is
// gone: only regular files of this user, named by hiddenFilePattern() in this
// process's namespace, whose process id no longer runs or runs another program start.
// Failures are ignored: what cannot be removed stays as it was.
void removeLeftHiddenFiles(const std::string& folder) noexcept;

}  // namespace trevask
