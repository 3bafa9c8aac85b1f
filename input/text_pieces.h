// Reading a large text in pieces on several threads: the bytes from an offset on, block
// by block, and the splits at line starts that the matrix readers use. Internal to input/.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "input/matrix_reader.h"

namespace trevask::pieces {

inline constexpr std::size_t BlockSize = std::size_t{64} << 10;

// The bytes from an offset on, a block at a time.
class Cursor {
public:
    Cursor(const ByteSource& source, std::uint64_t at, std::uint64_t size)
        : source_(source), next_(at), size_(size), block_(std::make_unique_for_overwrite<char[]>(BlockSize)) {}

    // Whether a byte is at hand, reading the next block when needed.
    bool more() { return p != end || fill(); }
    std::uint64_t offset() const { return next_ - static_cast<std::uint64_t>(end - p); }

    const char* p = nullptr;  // the next byte, up to `end`
    const char* end = nullptr;

private:
    bool fill() {
        if (next_ >= size_) return false;
        const Result<std::size_t> n = source_(block_.get(), static_cast<std::size_t>(std::min<std::uint64_t>(BlockSize, size_ - next_)), next_);
        if (!n || *n == 0) {  // a failed read ends the data: the matrix is then incomplete
            size_ = next_;
            return false;
        }
        p = block_.get();
        end = p + *n;
        next_ += *n;
        return true;
    }

    const ByteSource& source_;
    std::uint64_t next_;  // offset of `end`
    std::uint64_t size_;
    std::unique_ptr<char[]> block_;
};

// Translates the bytes from `p` up to `stop` through `cells` into `into` until a byte
// that `cells` maps to '\0'; moves `p` past those taken and returns their count.
inline std::size_t translateSpan(const std::array<char, 256>& cells, const char*& p, const char* stop, char* into) {
    const char* from = p;
    // 32 bytes at a time, without a branch per byte, while none of them stops the span.
    while (stop - from >= 32) {
        bool stopped = false;
        for (int i = 0; i < 32; ++i) {
            const char cell = cells[static_cast<unsigned char>(from[i])];
            into[i] = cell;
            stopped |= cell == '\0';
        }
        if (stopped) break;
        from += 32;
        into += 32;
    }
    while (stop - from >= 8) {
        bool stopped = false;
        for (int i = 0; i < 8; ++i) {
            const char cell = cells[static_cast<unsigned char>(from[i])];
            into[i] = cell;
            stopped |= cell == '\0';
        }
        if (stopped) break;
        from += 8;
        into += 8;
    }
    while (from < stop) {
        const char cell = cells[static_cast<unsigned char>(*from)];
        if (cell == '\0') break;
        *into++ = cell;
        ++from;
    }
    const auto taken = static_cast<std::size_t>(from - p);
    p = from;
    return taken;
}

// Offsets that split [from, size) into about `pieces` pieces at line starts, `from` and
// `size` included.
std::vector<std::uint64_t> lineSplits(const ByteSource& source, std::uint64_t from, std::uint64_t size,
                                      std::size_t pieces, unsigned threads);

// How many pieces `span` bytes are read in on `threads` threads, each of `minPiece` at least.
std::size_t pieceCount(std::uint64_t span, unsigned threads, std::size_t minPiece);

// Line breaks, and lines that hold more than blanks, that start in [start, limit).
struct LineCount {
    std::uint64_t newlines = 0;
    std::uint64_t lines = 0;
};
LineCount countLines(const ByteSource& source, std::uint64_t start, std::uint64_t limit);

}  // namespace trevask::pieces
