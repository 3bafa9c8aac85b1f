#include "input/phylip_reader.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string_view>

#include "input/format_text.h"
#include "input/text_pieces.h"
#include "platform/parallel.h"

namespace trevask {
namespace {

using pieces::Cursor;


// What NCL makes of the text read so far: the same rows (Read), a refusal of this
// layout, after which it tries the next one (Refused), or what this reader cannot tell.
enum class Outcome { Read, Refused, Unsure };

bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; }

class Scanner : public pieces::CellScanner {
public:
    using CellScanner::CellScanner;


    // Blanks and line breaks; Unsure on a CR alone.
    Outcome skipSpace() {
        while (more()) {
            const char c = peek();
            if (c == '\r') {
                ++cursor_.p;
                if (!more() || peek() != '\n') return Outcome::Unsure;
            } else if (c == ' ' || c == '\t' || c == '\n') {
                ++cursor_.p;
            } else {
                break;
            }
        }
        return Outcome::Read;
    }

    // A name: the bytes up to a blank or a line break.
    Outcome takeName(std::string& name) {
        name.clear();
        while (more()) {
            const char* p = cursor_.p;
            while (p < cursor_.end && !isControl(*p) && *p != ' ') ++p;
            name.append(cursor_.p, p);
            const bool stopped = p < cursor_.end;
            cursor_.p = p;
            if (stopped) break;
        }
        if (more() && isControl(peek()) && peek() != '\t' && peek() != '\n' && peek() != '\r') return Outcome::Unsure;
        return name.empty() ? Outcome::Unsure : Outcome::Read;
    }

    // Up to `count` cells into `into`, over blanks, and over line breaks unless `inLine`,
    // where a line break ends them. `got` says how many were read.
    Outcome takeCells(char* into, std::size_t count, bool inLine, std::size_t& got) {
        got = 0;
        while (got < count) {
            got += takeSpan(into + got, count - got);
            if (got == count) break;
            if (!more()) return inLine ? Outcome::Read : Outcome::Refused;  // NCL: the file ends too soon
            const char c = peek();
            if (c == ' ' || c == '\t') {
                ++cursor_.p;
            } else if (c == '\n') {
                if (inLine) return Outcome::Read;
                ++cursor_.p;
            } else if (c == '\r') {
                ++cursor_.p;
                if (!more() || peek() != '\n') return Outcome::Unsure;
            } else if (c == '[' || isControl(c)) {
                return Outcome::Unsure;
            } else {
                return Outcome::Refused;  // a digit or a byte that is no state
            }
        }
        return Outcome::Read;
    }

    // After a row's cells, the rest of its line must be blank.
    Outcome restOfLine() {
        while (more()) {
            const char c = *cursor_.p;
            if (c == '\n') return Outcome::Read;
            if (c == '\r' || c == ' ' || c == '\t') {
                ++cursor_.p;
                continue;
            }
            return isControl(c) ? Outcome::Unsure : Outcome::Refused;  // NCL: a sequence longer than NCHAR
        }
        return Outcome::Read;
    }
};

// ---- Sequential: each taxon's name and cells, over any lines ----

// The rows whose names start in [start, limit).
struct RowPiece {
    std::vector<std::string> names, rows;
    std::uint64_t first = 0;  // offset of the first name (or of where the piece stopped)
    std::uint64_t next = 0;   // offset of the name after the last row, or the end
    Outcome outcome = Outcome::Unsure;
};

RowPiece readRows(const ByteSource& source, std::uint64_t start, std::uint64_t limit, std::uint64_t size,
                  const MatrixShape& shape) {
    RowPiece piece;
    Scanner scanner(source, start, size, shape, limit);
    pieces::RowMaker rows(std::min<std::uint64_t>(limit, size) - start);
    std::string name;
    for (bool atFirst = true;; atFirst = false) {
        if ((piece.outcome = scanner.skipSpace()) != Outcome::Read) return piece;
        piece.next = scanner.offset();
        if (atFirst) piece.first = piece.next;
        if (!scanner.more() || piece.next >= limit) return piece;
        if (piece.rows.size() == shape.taxa) {  // NCL: more taxa than the header says
            piece.outcome = Outcome::Refused;
            return piece;
        }
        if ((piece.outcome = scanner.takeName(name)) != Outcome::Read) return piece;
        std::string row = rows.make(shape.chars);
        std::size_t got = 0;
        if ((piece.outcome = scanner.takeCells(row.data(), row.size(), false, got)) != Outcome::Read) return piece;
        if ((piece.outcome = scanner.restOfLine()) != Outcome::Read) return piece;
        piece.names.push_back(std::move(name));
        piece.rows.push_back(std::move(row));
    }
}

// The pieces joined, when each starts where the one before ended; nullopt when one did
// not (rows over several lines, split where no row starts).
std::optional<std::pair<Outcome, PhylipText>> joinRows(std::vector<RowPiece>& parts, const MatrixShape& shape) {
    PhylipText text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        RowPiece& piece = parts[i];
        if (i > 0 && parts[i - 1].next != piece.first) return std::nullopt;
        if (piece.outcome != Outcome::Read) return std::pair{piece.outcome, PhylipText{}};
        std::move(piece.names.begin(), piece.names.end(), std::back_inserter(text.names));
        std::move(piece.rows.begin(), piece.rows.end(), std::back_inserter(text.rows));
    }
    // NCL: fewer taxa than the header says (the file ends), or more.
    if (text.rows.size() != shape.taxa) return std::pair{Outcome::Refused, PhylipText{}};
    return std::pair{Outcome::Read, std::move(text)};
}

std::pair<Outcome, PhylipText> readSequential(const ByteSource& source, std::uint64_t from, std::uint64_t size,
                                              const MatrixShape& shape, unsigned threads, std::size_t minPiece) {
    const std::size_t count = pieces::pieceCount(size - from, threads, pieces::rowsPiece(minPiece, shape.chars));
    if (count > 1) {
        // The first row alone first: rows that do not follow one another (an interleaved
        // file) show there, before the pieces read the whole file.
        std::vector<RowPiece> head(1);
        head[0] = readRows(source, from, from + 1, size, shape);
        if (head[0].outcome != Outcome::Read) return std::move(*joinRows(head, shape));
        const std::vector<std::uint64_t> splits = pieces::lineSplits(source, from, size, count, threads);
        std::vector<RowPiece> parts(splits.size() - 1);
        runParallel(parts.size(), threads, [&](std::size_t i) {
            parts[i] = readRows(source, splits[i], splits[i + 1], size, shape);
        }, [] {});
        if (auto joined = joinRows(parts, shape)) return std::move(*joined);
    }
    std::vector<RowPiece> whole(1);
    whole[0] = readRows(source, from, UINT64_MAX, size, shape);
    return std::move(*joinRows(whole, shape));
}

// ---- Interleaved: the first block's lines hold the names, the others cells only ----

struct Layout {
    std::size_t taxa = 0;
    std::size_t chars = 0;
    std::size_t width = 0;    // cells per line of every block but the last
    std::uint64_t lines = 0;  // in all
};

// The lines from line `first` on that start in [start, limit), into their rows: how
// many, or nullopt when one does not read, or lies past the lines the blocks hold.
std::optional<std::uint64_t> readLines(const ByteSource& source, std::uint64_t start, std::uint64_t limit,
                                       std::uint64_t size, const MatrixShape& shape, const Layout& layout,
                                       std::uint64_t first, std::vector<std::string>& rows) {
    Scanner scanner(source, start, size, shape, limit);
    for (std::uint64_t line = first;; ++line) {
        if (scanner.skipSpace() != Outcome::Read) return std::nullopt;
        if (!scanner.more() || scanner.offset() >= limit) return line - first;
        if (line >= layout.lines) return std::nullopt;
        const std::size_t taxon = static_cast<std::size_t>(line % layout.taxa);
        const std::size_t column = static_cast<std::size_t>(line / layout.taxa) * layout.width;
        const std::size_t width = std::min(layout.width, layout.chars - column);
        std::size_t got = 0;
        if (scanner.takeCells(rows[taxon].data() + column, width, true, got) != Outcome::Read || got != width ||
            scanner.restOfLine() != Outcome::Read)
            return std::nullopt;
    }
}

// Only a reading that NCL surely gives counts: whatever else, NCL reads the file.
std::optional<PhylipText> readInterleaved(const ByteSource& source, std::uint64_t from, std::uint64_t size,
                                          const MatrixShape& shape, unsigned threads, std::size_t minPiece) {
    PhylipText text;
    pieces::RowMaker maker(std::uint64_t{shape.taxa} * shape.chars);
    for (std::size_t k = 0; k < shape.taxa; ++k) text.rows.push_back(maker.make(shape.chars, false));
    runParallel(shape.taxa, threads, [&](std::size_t k) { text.rows[k].resize(shape.chars); }, [] {});
    Layout layout{shape.taxa, shape.chars, 0, 0};
    Scanner scanner(source, from, size, shape);
    for (std::size_t k = 0; k < shape.taxa; ++k) {
        std::size_t got = 0;
        if (scanner.skipSpace() != Outcome::Read || !scanner.more() ||
            scanner.takeName(text.names.emplace_back()) != Outcome::Read ||
            scanner.takeCells(text.rows[k].data(), shape.chars, true, got) != Outcome::Read ||
            scanner.restOfLine() != Outcome::Read || got == 0 || (k > 0 && got != layout.width))
            return std::nullopt;
        layout.width = got;
    }
    const std::uint64_t blocks = (shape.chars + layout.width - 1) / layout.width;
    layout.lines = blocks * shape.taxa;
    // The other blocks, split at line starts, each piece from its first line: as its
    // offset tells it (LineModel), or as the lines counted before it say.
    pieces::LinePieces plan =
        pieces::LinePieces::split(source, scanner.offset(), size, shape.taxa, shape.taxa, threads, minPiece);
    const std::vector<std::uint64_t>& splits = plan.splits;
    std::vector<std::optional<std::uint64_t>>& firstLines = plan.firstLines;
    using Reading = pieces::LinePieces::Reading;
    const bool read = plan.read(source, threads, [&] {
        std::vector<std::optional<std::uint64_t>> lines(firstLines.size());
        const auto readPiece = [&](std::size_t i, std::uint64_t first) {
            lines[i] = readLines(source, splits[i], splits[i + 1], size, shape, layout, first, text.rows);
        };
        runParallel(lines.size(), threads, [&](std::size_t i) { if (firstLines[i]) readPiece(i, *firstLines[i]); }, [] {});
        // Each piece's lines lead to the next piece's first: a piece the layout did not
        // place is read now that they are known.
        std::uint64_t line = shape.taxa;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!firstLines[i]) readPiece(i, *(firstLines[i] = line));
            if (*firstLines[i] != line) return Reading::Misplaced;
            if (!lines[i]) return Reading::Refused;
            line += *lines[i];
        }
        return line == layout.lines ? Reading::Read : Reading::Refused;
    });
    return read ? std::optional<PhylipText>(std::move(text)) : std::nullopt;
}

// NCL refuses a name given twice, letter case aside.
bool namesDiffer(const std::vector<std::string>& names) {
    std::set<std::string> seen;
    for (std::string name : names) {
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (!seen.insert(std::move(name)).second) return false;
    }
    return true;
}

// The header line: the numbers of taxa and characters, alone on the first line that is
// not blank. Returns the offset after it.
std::optional<std::uint64_t> readHeader(const ByteSource& source, std::uint64_t start, std::uint64_t size,
                                        MatrixShape& shape) {
    Cursor cursor(source, start, size);
    std::string line;
    while (cursor.more()) {
        const char c = *cursor.p++;
        if (c != '\n') {
            if (line.size() > 64) return std::nullopt;
            line += c;
            continue;
        }
        if (formattext::words(line).empty()) {
            line.clear();
            continue;
        }
        const auto numbers = formattext::phylipHeader(line);
        if (!numbers || numbers->first == 0 || numbers->second == 0 || numbers->first > (1u << 30) ||
            numbers->second > size)
            return std::nullopt;
        shape.taxa = static_cast<std::size_t>(numbers->first);
        shape.chars = static_cast<std::size_t>(numbers->second);
        return cursor.offset();
    }
    return std::nullopt;
}

}  // namespace

std::optional<PhylipText> readPhylip(const ByteSource& source, std::uint64_t start, std::uint64_t size,
                                     const MatrixShape& cells, unsigned threads, std::size_t minPiece) {
    MatrixShape shape = cells;
    const std::optional<std::uint64_t> from = readHeader(source, start, size, shape);
    if (!from) return std::nullopt;
    auto [outcome, text] = readSequential(source, *from, size, shape, threads, minPiece);
    if (outcome == Outcome::Read && !pieces::matchFirstRow(text.rows, threads)) outcome = Outcome::Refused;
    if (outcome == Outcome::Refused) {
        std::optional<PhylipText> interleaved = readInterleaved(source, *from, size, shape, threads, minPiece);
        if (!interleaved || !pieces::matchFirstRow(interleaved->rows, threads)) return std::nullopt;
        text = std::move(*interleaved);
        outcome = Outcome::Read;
    }
    if (outcome != Outcome::Read || !namesDiffer(text.names)) return std::nullopt;
    return std::move(text);
}

}  // namespace trevask
