// The size and a 64-bit hash of a file's bytes: enough to tell whether two files hold
// the same bytes (not made to withstand a forger).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/error.h"

namespace trevask {

struct FileDigest {
    std::int64_t size = 0;
    std::uint64_t hash = 0;
    bool operator==(const FileDigest&) const = default;
};

// The hash of `bytes`, started from `seed`.
std::uint64_t hashBytes(std::string_view bytes, std::uint64_t seed = 0);

// The digest of the open file from its start to its end, read in pieces of a fixed size
// on up to `threads` threads of the run's pool: the same bytes give the same digest on
// any thread count.
Result<FileDigest> digestOf(int fd, unsigned threads);

}  // namespace trevask
