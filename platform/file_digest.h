// The size and a 64-bit hash of a file's bytes: enough to tell whether two files hold
// the same bytes (not made to withstand a forger).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace trevask {

struct FileDigest {
    std::int64_t size = 0;
    std::uint64_t hash = 0;
    bool operator==(const FileDigest&) const = default;
};

// A file is hashed in pieces of this many bytes (the last one shorter), each on its
// own and seeded by its offset; the file's hash is that of its pieces' hashes.
inline constexpr std::size_t DigestPiece = std::size_t{1} << 20;

// The hash of `bytes`, started from `seed`.
std::uint64_t hashBytes(std::string_view bytes, std::uint64_t seed = 0);

// The hash of one piece of a file (hashBytes with its offset as the seed), made from
// its bytes in any number of calls.
class PieceHash {
public:
    explicit PieceHash(std::uint64_t offset = 0);
    void add(std::string_view bytes);
    // The hash of the bytes added so far.
    std::uint64_t value() const;

private:
    std::uint64_t lanes_[4];
    char carried_[32] = {};      // the start of a block of 32 that add() cut off
    std::size_t carriedSize_ = 0;
    std::size_t size_ = 0;
};

// The hashes of a file's whole pieces, made from the bytes as the file is written front
// to back, so that its digest need not read those pieces back.
class PieceHashes {
public:
    // The next bytes of the file, in order from its start.
    void add(std::string_view bytes);
    // Bytes reached the file that add() did not see: no piece from here on is known.
    void stop() { stopped_ = true; }
    // The hashes of pieces [0, count()), each all seen by add().
    std::size_t count() const { return hashes_.size(); }
    std::uint64_t operator[](std::size_t piece) const { return hashes_[piece]; }
    std::span<const std::uint64_t> all() const { return hashes_; }

private:
    std::vector<std::uint64_t> hashes_;
    PieceHash current_;
    std::size_t inPiece_ = 0;  // bytes of the current piece seen
    bool stopped_ = false;
};

// The hashes of the open file's whole pieces [first, last), read on up to `threads`
// threads of the run's pool.
Result<std::vector<std::uint64_t>> hashPieces(int fd, std::size_t first, std::size_t last, unsigned threads);

// The digest of the open file from its start to its end, read in pieces of a fixed size
// on up to `threads` threads of the run's pool: the same bytes give the same digest on
// any thread count. A piece that lies in [intactFrom, intactTo) and whose hash `known`
// holds (known[i] for piece i) is not read: its bytes are those it was made from.
Result<FileDigest> digestOf(int fd, unsigned threads, std::span<const std::uint64_t> known = {},
                            std::int64_t intactFrom = 0, std::int64_t intactTo = 0);

}  // namespace trevask
