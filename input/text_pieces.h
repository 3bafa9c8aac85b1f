// Reading a large text in pieces on several threads: the bytes from an offset on, block
// by block, and the splits at line starts that the matrix readers use. Internal to input/.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "input/matrix_reader.h"
#include "platform/memory.h"

namespace trevask::pieces {

inline constexpr std::size_t BlockSize = std::size_t{64} << 10;

inline constexpr std::size_t SmallBlock = std::size_t{4} << 10;

// The bytes from an offset on, a block at a time. Up to `reach` the blocks end there, and
// past it they are small: a piece read in its own stretch of the data reads what lies
// beyond only as far as its last line needs, since the next piece reads it too.
class Cursor {
public:
    Cursor(const ByteSource& source, std::uint64_t at, std::uint64_t size, std::uint64_t reach = UINT64_MAX)
        : source_(source), next_(at), size_(size), reach_(reach),
          block_(std::make_unique_for_overwrite<char[]>(BlockSize)) {}

    // Whether a byte is at hand, reading the next block when needed.
    bool more() { return p != end || fill(); }
    std::uint64_t offset() const { return next_ - static_cast<std::uint64_t>(end - p); }

    const char* p = nullptr;  // the next byte, up to `end`
    const char* end = nullptr;

private:
    bool fill() {
        if (next_ >= size_) return false;
        std::uint64_t want = std::min<std::uint64_t>(BlockSize, size_ - next_);
        want = std::min<std::uint64_t>(want, next_ < reach_ ? reach_ - next_ : SmallBlock);
        const Result<std::size_t> n = source_(block_.get(), static_cast<std::size_t>(want), next_);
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
    std::uint64_t reach_;
    std::unique_ptr<char[]> block_;
};

// The byte each input byte stands for in a row ('\0': none), and the common cells that
// stand for themselves, which are copied 16 at a time where a run holds nothing else.
class CellTable {
public:
    explicit CellTable(const std::array<char, 256>& cells) : cells_(cells) {
        for (const char c : std::string_view("ACGT-?N"))
            if (cells_[static_cast<unsigned char>(c)] == c) same_[sameCount_++] = c;
    }
    char& operator[](char c) { return cells_[static_cast<unsigned char>(c)]; }
    char operator[](char c) const { return cells_[static_cast<unsigned char>(c)]; }

    // Translates the bytes from `p` up to `stop` into `into` until a byte that is no
    // cell; moves `p` past those taken and returns their count.
    std::size_t translate(const char*& p, const char* stop, char* into) const {
        const char* from = p;
        for (;;) {
            const std::size_t same = copySame(from, stop, into);
            from += same;
            into += same;
            if (stop - from < 16) break;
            // A run that holds other cells: 16 bytes by the table, without a branch per byte.
            bool stopped = false;
            for (int i = 0; i < 16; ++i) {
                const char cell = cells_[static_cast<unsigned char>(from[i])];
                into[i] = cell;
                stopped |= cell == '\0';
            }
            if (stopped) break;
            from += 16;
            into += 16;
        }
        while (from < stop) {
            const char cell = cells_[static_cast<unsigned char>(*from)];
            if (cell == '\0') break;
            *into++ = cell;
            ++from;
        }
        const auto taken = static_cast<std::size_t>(from - p);
        p = from;
        return taken;
    }

private:
    // The bytes copied as they are from `from`, 16 at a time while all are cells that
    // stand for themselves.
    std::size_t copySame(const char* from, const char* stop, char* into) const {
        std::size_t n = 0;
#if defined(__SSE2__)
        if (sameCount_ == 0) return 0;
        __m128i sets[8];
        for (int i = 0; i < sameCount_; ++i) sets[i] = _mm_set1_epi8(same_[static_cast<std::size_t>(i)]);
        while (stop - from - static_cast<std::ptrdiff_t>(n) >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n));
            __m128i hit = _mm_cmpeq_epi8(bytes, sets[0]);
            for (int i = 1; i < sameCount_; ++i) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, sets[i]));
            if (_mm_movemask_epi8(hit) != 0xFFFF) break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(into + n), bytes);
            n += 16;
        }
#else
        (void)from, (void)stop, (void)into;
#endif
        return n;
    }

    std::array<char, 256> cells_;
    std::array<char, 8> same_{};
    int sameCount_ = 0;
};

// Rows of one byte a cell made one after another, in huge pages for a large matrix (a
// fault per 2 MiB instead of one per 4 KiB), as the FASTA-like reader makes its rows.
class RowMaker {
public:
    // `bytes`: the most the rows will take in all.
    explicit RowMaker(std::uint64_t bytes) : coming_(bytes), large_(bytes >= LargeRows && growHeapsInLargeSteps()) {}

    // A row of `chars` bytes, to be written whole; `filled`: its bytes are set (to '\0').
    std::string make(std::size_t chars, bool filled = true) {
        std::string row;
        row.reserve(chars);
        coming_ -= std::min<std::uint64_t>(coming_, chars);
        if (large_) advice_.cover(row.data(), row.capacity(), static_cast<std::size_t>(coming_));
        if (filled) row.resize(chars);
        return row;
    }

private:
    static constexpr std::uint64_t LargeRows = std::uint64_t{4} << 20;
    std::uint64_t coming_;
    bool large_;
    HugePageAdvice advice_;
};

// Offsets that split [from, size) into about `pieces` pieces at line starts, `from` and
// `size` included.
std::vector<std::uint64_t> lineSplits(const ByteSource& source, std::uint64_t from, std::uint64_t size,
                                      std::size_t pieces, unsigned threads);

// How many pieces `span` bytes are read in on `threads` threads, each of `minPiece` at least.
std::size_t pieceCount(std::uint64_t span, unsigned threads, std::size_t minPiece);

// The least piece of a matrix of rows of `chars` cells, one after the other, for a
// `minPiece` of 0 (the readers' own choice): 1 MiB, and 16 rows. A piece starts at the
// line start after its offset, and the piece before reads on to it, so that a piece of
// 16 rows reads at most about a thirty-second of it twice.
inline constexpr std::size_t LeastPiece = std::size_t{1} << 20;
inline std::size_t rowsPiece(std::size_t minPiece, std::size_t chars) {
    if (minPiece != 0) return minPiece;
    return std::max<std::size_t>(LeastPiece, std::min<std::size_t>(chars, SIZE_MAX / 32) * 16);
}
// The same for lines of an interleaved matrix: 1 MiB.
inline std::size_t linesPiece(std::size_t minPiece) { return minPiece != 0 ? minPiece : LeastPiece; }

// Line breaks, and lines that hold more than blanks, that start in [start, limit).
struct LineCount {
    std::uint64_t newlines = 0;
    std::uint64_t lines = 0;
};
LineCount countLines(const ByteSource& source, std::uint64_t start, std::uint64_t limit);

// Where the lines of an interleaved matrix stand when its blocks are laid out alike: the
// line starts of one block (its taxon lines and the blank lines after them) repeat at the
// block's length. A piece of the matrix is then told its first line by its offset, with
// no pass that counts the lines before it; the pieces' own counts confirm what it was
// told (the lines of each piece lead to the line the next was told), and where they do
// not, the lines are counted after all.
class LineModel {
public:
    // The block of `taxa` lines that starts at the first line at or after `from` that
    // holds more than blanks, whose first line is line `firstLine`; nullopt when the data
    // end before the line after it starts.
    static std::optional<LineModel> measure(const ByteSource& source, std::uint64_t from, std::uint64_t size,
                                            std::uint64_t taxa, std::uint64_t firstLine);
    // The line (as countLines counts them) that starts at `offset`, or the next one when
    // the line there is blank; nullopt where the layout holds no line start.
    std::optional<std::uint64_t> lineAt(std::uint64_t offset) const;

private:
    std::uint64_t start_ = 0, length_ = 0, taxa_ = 0, firstLine_ = 0;
    // Each line start of the block, from its start: the lines of the block before it.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> starts_;
};

// The blocks of an interleaved matrix after its first, from `from`, split at line starts
// into pieces for the threads, with the line each piece starts at: the first piece's is
// `firstLine`; the others' as their offsets tell it (LineModel), or unknown where the
// layout does not, until the lines before them are known.
struct LinePieces {
    std::vector<std::uint64_t> splits;  // piece i is [splits[i], splits[i + 1])
    std::vector<std::optional<std::uint64_t>> firstLines;
    bool placed = true;  // the layout told the first line of every piece after the first

    static LinePieces split(const ByteSource& source, std::uint64_t from, std::uint64_t size, std::uint64_t taxa,
                            std::uint64_t firstLine, unsigned threads, std::size_t minPiece);
    // Each piece's first line from the lines counted in the pieces before it.
    void count(const ByteSource& source, unsigned threads);

    // What reading the pieces from their first lines came to.
    enum class Reading { Read, Refused, Misplaced };
    // Reads the pieces with `attempt` from their first lines as the layout tells them,
    // and again from the lines counted when a piece turns out misplaced: whether one
    // of the readings read them.
    template <class Attempt>
    bool read(const ByteSource& source, unsigned threads, Attempt attempt) {
        if (placed) {
            const Reading reading = attempt();
            if (reading != Reading::Misplaced || firstLines.size() == 1) return reading == Reading::Read;
        } else if (firstLines.size() == 1) {
            return false;
        }
        count(source, threads);
        return attempt() == Reading::Read;
    }
};

// Stands in a row for a MATCHCHAR cell until the first row is known: no cell symbol
// stands for it.
inline constexpr char MatchMark = '\x01';

// The cells of `shape`, with its match symbol (when it has one) read as MatchMark.
CellTable withMatch(const MatrixShape& shape);

// MATCHCHAR cells take the first row's cell of their column; false when the first row
// holds one (which NCL refuses).
bool matchFirstRow(std::vector<std::string>& rows, unsigned threads);

// The bytes of a matrix from an offset on, with the cell table that reads them: what the
// NEXUS and PHYLIP scanners share.
class CellScanner {
public:
    // `reach`: the end of the stretch this scanner reads (Cursor).
    CellScanner(const ByteSource& source, std::uint64_t at, std::uint64_t size, const MatrixShape& shape,
                std::uint64_t reach = UINT64_MAX)
        : cursor_(source, at, size, reach), cells_(withMatch(shape)) {}

    bool more() { return cursor_.more(); }
    char peek() const { return *cursor_.p; }
    std::uint64_t offset() const { return cursor_.offset(); }

protected:
    // The cells that stand together from here, at most `most`.
    std::size_t takeSpan(char* into, std::size_t most) {
        std::size_t j = 0;
        while (j < most && more()) {
            const char* const stop =
                cursor_.p + std::min<std::size_t>(most - j, static_cast<std::size_t>(cursor_.end - cursor_.p));
            j += cells_.translate(cursor_.p, stop, into + j);
            if (cursor_.p < stop) break;
        }
        return j;
    }

    Cursor cursor_;
    CellTable cells_;
};

}  // namespace trevask::pieces
