// A file without a name for data that a run writes once and reads back before it ends.
#pragma once

#include <string>

#include "platform/error.h"
#include "platform/file_io.h"

namespace trevask {

// An open, empty file in `folder` that no path names: it goes away when its descriptor
// is closed, however the program ends. Being in the folder of the files it feeds, its
// bytes can be copied into them by the system.
Result<FileDescriptor> createScratchFile(const std::string& folder);

}  // namespace trevask
