#include "input/matrix_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "input/text_pieces.h"
#include "platform/parallel.h"

namespace trevask {
namespace {

using pieces::RowMaker;

constexpr std::uint64_t Unlimited = UINT64_MAX;

constexpr std::array<bool, 256> makeLabelBytes() {
    std::array<bool, 256> bytes{};
    for (unsigned c = 0x21; c < 256; ++c) bytes[c] = c != 0x7F;
    for (const char c : std::string_view("()[]{}/\\,;:=*'\"`+-<>")) bytes[static_cast<unsigned char>(c)] = false;
    return bytes;
}
// The bytes of a label written without quotes: NEXUS punctuation ends a word.
constexpr std::array<bool, 256> LabelBytes = makeLabelBytes();

bool isFiller(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '['; }

// What may stand between tokens: comments too (Rows), or only blanks and line breaks
// (Lines), or only blanks up to the line break (InLine, which it stops before).
enum class Filler { Rows, Lines, InLine };

// The matrix read from an offset on: labels, cells and what stands between them.
class Scanner : public pieces::CellScanner {
public:
    using CellScanner::CellScanner;

    std::uint64_t newlines() const { return newlines_; }

    // Skips what stands between tokens; false on what no matrix holds here (a comment
    // inside a comment or not closed, a CR without its LF, a comment where none may be).
    // Stops at `stop` (a line start) at the latest.
    bool skipFiller(Filler filler, std::uint64_t stop = Unlimited) {
        while (more() && offset() < stop) {
            const char c = peek();
            if (c == ' ' || c == '\t') {
                ++cursor_.p;
            } else if (c == '\n') {
                if (filler == Filler::InLine) return true;
                ++newlines_;
                ++cursor_.p;
            } else if (c == '\r') {
                ++cursor_.p;
                if (!more() || peek() != '\n') return false;
            } else if (c == '[') {
                if (filler != Filler::Rows || !skipComment()) return false;
            } else {
                return true;
            }
        }
        return true;
    }

    // At the first byte of a label: the label as written. A plain word, or a quoted name
    // on one line; either ends at a blank, a line break or a comment.
    bool takeLabel(std::string& written) {
        written.clear();
        if (peek() == '\'') {
            written += '\'';
            ++cursor_.p;
            for (;;) {
                if (!more()) return false;
                const char c = *cursor_.p++;
                if (c == '\n' || c == '\r') return false;
                written += c;
                if (c != '\'') continue;
                if (!more() || peek() != '\'') break;
                written += *cursor_.p++;  // a doubled quote
            }
            if (written.size() == 2) return false;  // '' names nothing
        } else {
            while (more()) {
                const char* p = cursor_.p;
                while (p < cursor_.end && LabelBytes[static_cast<unsigned char>(*p)]) ++p;
                written.append(cursor_.p, p);
                const bool stopped = p < cursor_.end;
                cursor_.p = p;
                if (stopped) break;
            }
            if (written.empty()) return false;
        }
        return more() && isFiller(peek());
    }

    // At the first byte of a label: whether it is `written` (as takeLabel reads it),
    // compared where it stands when the block holds it whole.
    bool takeLabelAs(const std::string& written, std::string& scratch) {
        const std::size_t n = written.size();
        if (static_cast<std::size_t>(cursor_.end - cursor_.p) > n && std::memcmp(cursor_.p, written.data(), n) == 0 &&
            isFiller(cursor_.p[n])) {
            cursor_.p += n;
            return true;
        }
        return takeLabel(scratch) && scratch == written;
    }

    // Exactly `count` cells into `into`, over any filler.
    bool takeCells(char* into, std::size_t count) {
        for (std::size_t j = 0;;) {
            j += takeSpan(into + j, count - j);
            if (j == count) return true;
            if (!more()) return false;
            const std::uint64_t at = offset();
            if (!skipFiller(Filler::Rows) || offset() == at) return false;  // a byte that is no cell
        }
    }

    // The cells up to the line break or a ';', at most `most`: how many were read, or
    // nullopt on more, a byte that is no cell, a comment or a CR alone.
    std::optional<std::size_t> takeLineCells(char* into, std::size_t most) {
        for (std::size_t j = 0;;) {
            j += takeSpan(into + j, most - j);
            if (!skipFiller(Filler::InLine)) return std::nullopt;
            if (!more() || peek() == '\n' || peek() == ';') return j;
            if (j == most || cells_[peek()] == '\0') return std::nullopt;
        }
    }

private:
    bool skipComment() {
        ++cursor_.p;
        while (more()) {
            const char c = *cursor_.p++;
            if (c == ']') return true;
            if (c == '[') return false;  // nested comments are left to NCL
            if (c == '\n') ++newlines_;
            if (c == '\r' && (!more() || peek() != '\n')) return false;
        }
        return false;
    }

    std::uint64_t newlines_ = 0;
};

// ---- One row after the other ----

// The rows whose labels start in [start, limit), read on their own.
struct RowPiece {
    std::vector<std::string> labels, rows;
    std::vector<std::uint64_t> labelLines;  // from the piece's start
    std::uint64_t first = 0;                // offset of the first label (or of what ends the piece)
    std::uint64_t next = 0;                 // offset of the label or ';' after the last row
    std::uint64_t newlinesBefore = 0;       // between the start and `first`
    std::uint64_t newlines = 0;             // between the start and `next`
    bool ended = false;                     // `next` is the ';' that ends the matrix
    bool ok = false;
};

RowPiece readRows(const ByteSource& source, std::uint64_t start, std::uint64_t limit, std::uint64_t size,
                  const MatrixShape& shape) {
    RowPiece piece;
    Scanner scanner(source, start, size, shape, limit);
    RowMaker rows(std::min<std::uint64_t>(limit, size) - start);
    std::string label;
    for (bool atFirst = true;; atFirst = false) {
        if (!scanner.skipFiller(Filler::Rows)) return piece;
        piece.next = scanner.offset();
        piece.newlines = scanner.newlines();
        if (atFirst) {
            piece.first = piece.next;
            piece.newlinesBefore = piece.newlines;
        }
        if (!scanner.more()) return piece;  // the data end without a ';'
        if (scanner.peek() == ';') {
            piece.ended = piece.ok = true;
            return piece;
        }
        if (piece.next >= limit) {
            piece.ok = true;
            return piece;
        }
        if (piece.rows.size() == shape.taxa) return piece;  // more rows than taxa
        piece.labelLines.push_back(scanner.newlines());
        if (!scanner.takeLabel(label)) return piece;
        std::string row = rows.make(shape.chars);
        if (!scanner.takeCells(row.data(), row.size())) return piece;
        piece.labels.push_back(std::move(label));
        piece.rows.push_back(std::move(row));
    }
}

// The pieces joined, when each starts where the one before ended (so that each was
// read from a row's start, as the whole would be) up to the one that ends the matrix.
std::optional<MatrixText> joinRows(std::vector<RowPiece>& pieces) {
    MatrixText text;
    std::uint64_t base = 0;  // line breaks before the current piece's start, less those counted twice
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        RowPiece& piece = pieces[i];
        if (!piece.ok || (i > 0 && pieces[i - 1].next != piece.first)) return std::nullopt;
        if (i > 0) base -= piece.newlinesBefore;
        for (std::size_t k = 0; k < piece.rows.size(); ++k) {
            text.labels.push_back(std::move(piece.labels[k]));
            text.rows.push_back(std::move(piece.rows[k]));
            text.labelLines.push_back(base + piece.labelLines[k]);
        }
        if (piece.ended) {
            text.end = piece.next;
            text.newlines = base + piece.newlines;
            return text;
        }
        base += piece.newlines;
    }
    return std::nullopt;
}

std::optional<MatrixText> readSequential(const ByteSource& source, std::uint64_t from, std::uint64_t size,
                                         const MatrixShape& shape, unsigned threads, std::size_t minPiece) {
    const std::size_t count = pieces::pieceCount(size - from, threads, pieces::rowsPiece(minPiece, shape.chars));
    if (count > 1) {
        const std::vector<std::uint64_t> splits = pieces::lineSplits(source, from, size, count, threads);
        std::vector<RowPiece> parts(splits.size() - 1);
        runParallel(parts.size(), threads, [&](std::size_t i) {
            parts[i] = readRows(source, splits[i], splits[i + 1], size, shape);
        }, [] {});
        if (auto joined = joinRows(parts)) return joined;
        // Rows that span lines split where no row starts: read from the start instead.
    }
    std::vector<RowPiece> whole(1);
    whole[0] = readRows(source, from, Unlimited, size, shape);
    return joinRows(whole);
}

// ---- Interleaved: blocks of one line per taxon ----

struct Layout {
    std::size_t taxa = 0;
    std::size_t chars = 0;
    std::size_t width = 0;  // cells per line of every block but the last
    std::uint64_t lines = 0;  // taxon lines in all
};

// The taxon lines [first, ...) that start in [start, limit), into their rows' columns.
struct LinePiece {
    std::uint64_t lines = 0;     // read
    bool ended = false;          // the matrix ends in this piece, at `end`
    std::uint64_t end = 0;
    std::uint64_t newlines = 0;  // between the start and `end`, or `limit`
    bool ok = false;
};

LinePiece readLines(const ByteSource& source, std::uint64_t start, std::uint64_t limit, std::uint64_t size,
                    const MatrixShape& shape, const Layout& layout, std::uint64_t first,
                    const std::vector<std::string>& labels, std::vector<std::string>& rows) {
    LinePiece piece;
    Scanner scanner(source, start, size, shape, limit);
    std::string label;
    for (std::uint64_t line = first;; ++line) {
        if (!scanner.skipFiller(Filler::Lines, limit)) return piece;
        if (!scanner.more() || scanner.offset() >= limit) {
            piece.ok = scanner.more();  // else the data end before the ';'
            piece.newlines = scanner.newlines();
            return piece;
        }
        if (line == layout.lines) {
            if (scanner.peek() != ';') return piece;
            piece.ended = piece.ok = true;
            piece.end = scanner.offset();
            piece.newlines = scanner.newlines();
            return piece;
        }
        const std::size_t taxon = static_cast<std::size_t>(line % layout.taxa);
        const std::size_t column = static_cast<std::size_t>(line / layout.taxa) * layout.width;
        const std::size_t width = std::min(layout.width, layout.chars - column);
        if (!scanner.takeLabelAs(labels[taxon], label)) return piece;  // another order is left to NCL
        if (scanner.takeLineCells(rows[taxon].data() + column, width) != width) return piece;
        ++piece.lines;
        if (scanner.more() && scanner.peek() == ';') {  // right after the last cells
            if (line + 1 != layout.lines) return piece;
            piece.ended = piece.ok = true;
            piece.end = scanner.offset();
            piece.newlines = scanner.newlines();
            return piece;
        }
    }
}

std::optional<MatrixText> readInterleaved(const ByteSource& source, std::uint64_t from, std::uint64_t size,
                                          const MatrixShape& shape, unsigned threads, std::size_t minPiece) {
    MatrixText text;
    RowMaker maker(std::uint64_t{shape.taxa} * shape.chars);
    for (std::size_t k = 0; k < shape.taxa; ++k) text.rows.push_back(maker.make(shape.chars, false));
    runParallel(shape.taxa, threads, [&](std::size_t k) { text.rows[k].resize(shape.chars); }, [] {});
    // The first block, which names the taxa and sets the width.
    Layout layout{shape.taxa, shape.chars, 0, 0};
    Scanner scanner(source, from, size, shape);
    for (std::size_t k = 0; k < shape.taxa; ++k) {
        if (!scanner.skipFiller(Filler::Lines) || !scanner.more()) return std::nullopt;
        text.labelLines.push_back(scanner.newlines());
        std::string& label = text.labels.emplace_back();
        if (!scanner.takeLabel(label)) return std::nullopt;
        const std::optional<std::size_t> width = scanner.takeLineCells(text.rows[k].data(), shape.chars);
        if (!width || *width == 0 || (k > 0 && *width != layout.width)) return std::nullopt;
        layout.width = *width;
        if (scanner.more() && scanner.peek() == ';' && (k + 1 < shape.taxa || layout.width < shape.chars))
            return std::nullopt;
    }
    const std::uint64_t blocks = (shape.chars + layout.width - 1) / layout.width;
    layout.lines = blocks * shape.taxa;
    if (blocks == 1) {  // one block: the ';' follows
        if (!scanner.skipFiller(Filler::Rows) || !scanner.more() || scanner.peek() != ';') return std::nullopt;
        text.end = scanner.offset();
        text.newlines = scanner.newlines();
        return text;
    }
    // The other blocks, split at line starts, each piece from its first line: as its
    // offset tells it (LineModel), or as the lines counted before it say.
    pieces::LinePieces plan =
        pieces::LinePieces::split(source, scanner.offset(), size, shape.taxa, shape.taxa, threads, minPiece);
    const std::vector<std::uint64_t>& splits = plan.splits;
    std::vector<std::optional<std::uint64_t>>& firstLines = plan.firstLines;
    using Reading = pieces::LinePieces::Reading;
    const bool read = plan.read(source, threads, [&] {
        std::vector<LinePiece> parts(firstLines.size());
        const auto readPiece = [&](std::size_t i, std::uint64_t first) {
            if (first <= layout.lines)
                parts[i] = readLines(source, splits[i], splits[i + 1], size, shape, layout, first, text.labels, text.rows);
        };
        runParallel(parts.size(), threads, [&](std::size_t i) { if (firstLines[i]) readPiece(i, *firstLines[i]); }, [] {});
        // Each piece's lines lead to the next piece's first: a piece the layout did not
        // place is read now that they are known.
        std::uint64_t line = shape.taxa, newlines = scanner.newlines();
        std::size_t i = 0;
        for (; i < parts.size(); ++i) {
            if (!firstLines[i]) readPiece(i, *(firstLines[i] = line));
            if (*firstLines[i] != line) return Reading::Misplaced;
            const LinePiece& piece = parts[i];
            if (!piece.ok) return Reading::Refused;
            if (piece.ended) break;
            line += piece.lines;
            newlines += piece.newlines;
        }
        if (i == parts.size()) return Reading::Refused;  // the data end before the ';'
        // A piece past the end that read lines read them where it was wrongly told.
        if (!std::all_of(parts.begin() + static_cast<std::ptrdiff_t>(i) + 1, parts.end(),
                         [](const LinePiece& p) { return p.lines == 0; }))
            return Reading::Misplaced;
        text.end = parts[i].end;
        text.newlines = newlines + parts[i].newlines;
        return Reading::Read;
    });
    return read ? std::optional<MatrixText>(std::move(text)) : std::nullopt;
}

}  // namespace

ByteSource memorySource(std::string_view bytes) {
    return [bytes](char* into, std::size_t size, std::uint64_t offset) -> Result<std::size_t> {
        const std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes.size()));
        const std::size_t n = std::min(size, bytes.size() - at);
        std::memcpy(into, bytes.data() + at, n);
        return n;
    };
}

std::optional<MatrixText> readNexusMatrix(const ByteSource& source, std::uint64_t from, std::uint64_t size,
                                          const MatrixShape& shape, unsigned threads, std::size_t minPiece) {
    if (shape.taxa == 0 || shape.chars == 0 || from > size) return std::nullopt;
    std::optional<MatrixText> text = shape.interleaved ? readInterleaved(source, from, size, shape, threads, minPiece)
                                                       : readSequential(source, from, size, shape, threads, minPiece);
    if (!text || text->rows.size() != shape.taxa) return std::nullopt;
    if (shape.matchchar != '\0' && !pieces::matchFirstRow(text->rows, threads)) return std::nullopt;
    return text;
}

std::string nexusLabel(std::string_view written) {
    std::string label;
    if (!written.empty() && written.front() == '\'') {
        for (std::size_t i = 1; i + 1 < written.size(); ++i) {
            label += written[i];
            if (written[i] == '\'') ++i;  // a doubled quote
        }
        return label;
    }
    label = written;
    std::replace(label.begin(), label.end(), '_', ' ');
    return label;
}

}  // namespace trevask
