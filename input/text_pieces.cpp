/*
 * Cuts a large text into pieces that start at line starts, and works out which line each piece
 * begins with, so that threads can read the pieces apart. LinePieces::split() places the cuts with
 * lineSplits() and predicts the line numbers with a LineModel measured on the first interleaved
 * block; LinePieces::count() replaces the predictions by counting. Line numbers here count only
 * lines that are not blank. withMatch() and matchFirstRow() are a pair for match characters: the
 * first marks them while reading, the second fills them in afterwards.
 */
#include "input/text_pieces.h"

#include <algorithm>
#include <cstring>

#include "platform/parallel.h"

namespace trevask::pieces {
namespace {

// The offset just past the first line break at or after `at` (before `to`), else `to`.
std::uint64_t nextLineStart(const ByteSource& source, std::uint64_t at, std::uint64_t to) {
    Cursor cursor(source, at, to, at);  // in small blocks: the piece before reads these bytes too
    while (cursor.more()) {
        const auto* found = static_cast<const char*>(std::memchr(cursor.p, '\n', static_cast<std::size_t>(cursor.end - cursor.p)));
        if (found) {
            cursor.p = found + 1;
            return cursor.offset();
        }
        cursor.p = cursor.end;
    }
    return to;
}

}  // namespace

// Needs at least one piece. For 100 bytes in 4 pieces the search starts at 25, 50 and 75; if lines
// start at 31 and 81 only, it finds 31, 81 and 81, and the splits are 0, 31, 81, 100.
std::vector<std::uint64_t> lineSplits(const ByteSource& source, std::uint64_t from, std::uint64_t size,
                                      std::size_t pieces, unsigned threads) {
    std::vector<std::uint64_t> found(pieces + 1, size);
    found[0] = from;
    const std::uint64_t span = size - from;
    runParallel(pieces - 1, threads, [&](std::size_t i) {
        found[i + 1] = nextLineStart(source, from + span / pieces * (i + 1), size);
    }, [] {});
    std::vector<std::uint64_t> splits{from};
    // Two searches that end at the same line start would make an empty piece, so only growing
    // offsets are kept.
    for (std::size_t i = 1; i < found.size(); ++i)
        if (found[i] > splits.back()) splits.push_back(found[i]);
    if (splits.back() != size) splits.push_back(size);
    return splits;
}

// With 4 threads, a span of 1000 and a minPiece of 300 this gives min(8, 3 + 1) = 4. A minPiece of
// 0 counts as 1, which keeps the division defined.
std::size_t pieceCount(std::uint64_t span, unsigned threads, std::size_t minPiece) {
    if (threadCount(threads) < 2 || span < 2 * std::max<std::size_t>(minPiece, 1)) return 1;
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(threadCount(threads) * 2, span / std::max<std::size_t>(minPiece, 1) + 1));
}

// `start` must be a line start, or the tail of a line would count as a line. "AC", an empty line
// and " GT" without a final break give 2 newlines and 2 lines.
LineCount countLines(const ByteSource& source, std::uint64_t start, std::uint64_t limit) {
    LineCount count;
    Cursor cursor(source, start, limit, limit);
    bool lineStart = true;  // in the blanks that start a line
    while (cursor.more()) {
        if (lineStart) {
            const char c = *cursor.p++;
            if (c == '\n') {
                ++count.newlines;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                ++count.lines;
                lineStart = false;
            }
            continue;
        }
        const auto* found = static_cast<const char*>(std::memchr(cursor.p, '\n', static_cast<std::size_t>(cursor.end - cursor.p)));
        // The line runs on into the next block of bytes; lineStart stays false, so it is not
        // counted twice.
        if (!found) {
            cursor.p = cursor.end;
            continue;
        }
        cursor.p = found + 1;
        ++count.newlines;
        lineStart = true;
    }
    return count;
}

// Measures from the first line that is not blank to the first line of the second block. With 2
// taxa and the lines "AC", "GT", "", "AC", each ended by one byte, starts_ holds (0,0), (3,1),
// (6,2) and length_ is 7. Without a second block there is no length, hence no model.
std::optional<LineModel> LineModel::measure(const ByteSource& source, std::uint64_t from, std::uint64_t size,
                                            std::uint64_t taxa, std::uint64_t firstLine) {
    LineModel model;
    model.taxa_ = taxa;
    model.firstLine_ = firstLine;
    Cursor cursor(source, from, size);
    std::uint64_t lineStart = from, lines = 0;
    bool started = false, blank = true;
    while (cursor.more()) {
        const char c = *cursor.p++;
        if (c != '\n') {
            blank = blank && (c == ' ' || c == '\t' || c == '\r');
            continue;
        }
        // Blank lines after the last taxon do not end the block: they are part of the length that
        // repeats.
        if (started && !blank && lines == taxa) {  // the next block's first line
            model.length_ = lineStart - model.start_;
            return model;
        }
        if (!started && !blank) {
            started = true;
            model.start_ = lineStart;
        }
        if (started) model.starts_.emplace_back(lineStart - model.start_, lines);
        lines += started && !blank;
        lineStart = cursor.offset();
        blank = true;
    }
    return std::nullopt;
}

// Assumes that later blocks are laid out as the first. In the example above, offset 10 is block 1
// and 3 within it, so line firstLine_ + 2 + 1. An offset that matches no measured line start shows
// that the layout differs, and gives nullopt.
std::optional<std::uint64_t> LineModel::lineAt(std::uint64_t offset) const {
    if (offset < start_ || length_ == 0) return std::nullopt;
    const std::uint64_t block = (offset - start_) / length_, within = (offset - start_) % length_;
    const auto at = std::lower_bound(starts_.begin(), starts_.end(), std::pair{within, std::uint64_t{0}});
    if (at == starts_.end() || at->first != within) return std::nullopt;
    return firstLine_ + block * taxa_ + at->second;
}

CellTable withMatch(const MatrixShape& shape) {
    CellTable cells(shape.cells);
    if (shape.matchchar != '\0') cells[shape.matchchar] = MatchMark;
    return cells;
}

// False when there is no first row or it holds a mark itself, as there is then no cell to copy. A
// mark must lie within the first row's length. Each thread writes its own row and only reads the
// first.
bool matchFirstRow(std::vector<std::string>& rows, unsigned threads) {
    if (rows.empty() || rows.front().find(MatchMark) != std::string::npos) return false;
    const std::string& first = rows.front();
    runParallel(rows.size() - 1, threads, [&](std::size_t k) {
        std::string& row = rows[k + 1];
        for (std::size_t j = row.find(MatchMark); j != std::string::npos; j = row.find(MatchMark, j + 1)) row[j] = first[j];
    }, [] {});
    return true;
}

LinePieces LinePieces::split(const ByteSource& source, std::uint64_t from, std::uint64_t size, std::uint64_t taxa,
                             std::uint64_t firstLine, unsigned threads, std::size_t minPiece) {
    LinePieces pieces;
    const std::size_t count = pieceCount(size - from, threads, linesPiece(minPiece));
    pieces.splits = count > 1 ? lineSplits(source, from, size, count, threads) : std::vector<std::uint64_t>{from, size};
    pieces.firstLines.resize(pieces.splits.size() - 1);
    pieces.firstLines[0] = firstLine;
    if (pieces.firstLines.size() == 1) return pieces;
    const std::optional<LineModel> model = LineModel::measure(source, from, size, taxa, firstLine);
    pieces.placed = model.has_value();
    // A piece whose start does not fit the model keeps an empty line number, even when `placed` is
    // true.
    for (std::size_t i = 1; model && i < pieces.firstLines.size(); ++i) pieces.firstLines[i] = model->lineAt(pieces.splits[i]);
    return pieces;
}

void LinePieces::count(const ByteSource& source, unsigned threads) {
    std::vector<LineCount> counts(firstLines.size());
    runParallel(counts.size(), threads, [&](std::size_t i) { counts[i] = countLines(source, splits[i], splits[i + 1]); }, [] {});
    for (std::size_t i = 1; i < firstLines.size(); ++i) firstLines[i] = *firstLines[i - 1] + counts[i - 1].lines;
}

}  // namespace trevask::pieces
