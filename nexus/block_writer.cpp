#include "nexus/block_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "nexus/nexus_names.h"
#include "platform/ascii.h"
#include "platform/parallel.h"

namespace trevask {
namespace {

// Writes `blocks` blocks of text in order, each made by make(b, text), which fills
// `text` (of `room` bytes) and returns its length. The blocks are made a round at a time
// on all threads while one of them writes the round before, so that making them adds
// little to the writing. On one thread they are made and written one by one. (Text that
// is only copied gains nothing: writing it from where it stands is as fast.)
template <class Make>
void writeInBlocks(TextSink& out, std::size_t blocks, std::size_t room, unsigned threads, Make make) {
    const std::size_t perRound = std::min<std::size_t>(threadCount(threads), blocks + 1);
    const std::size_t rounds = (blocks + perRound - 1) / perRound;
    std::vector<std::string> texts[2] = {std::vector<std::string>(std::min(perRound, blocks), std::string(room, '\0')),
                                         std::vector<std::string>(rounds > 1 ? perRound : 0, std::string(room, '\0'))};
    std::vector<std::size_t> lengths[2] = {std::vector<std::size_t>(perRound), std::vector<std::size_t>(perRound)};
    std::size_t made = 0;  // blocks of the round before, to be written in this one
    const PoolForTheseRounds pool(static_cast<unsigned>(perRound));
    for (std::size_t r = 0; r <= rounds; ++r) {
        const std::size_t first = r * perRound;
        const std::size_t making = r < rounds ? std::min(perRound, blocks - first) : 0;
        const std::size_t writer = made > 0 ? 1 : 0;
        runParallel(making + writer, static_cast<unsigned>(perRound), [&](std::size_t i) {
            if (i < writer) {
                const std::size_t before = (r - 1) % 2;
                for (std::size_t j = 0; j < made; ++j) out.write(std::string_view(texts[before][j].data(), lengths[before][j]));
                return;
            }
            const std::size_t j = i - writer;
            lengths[r % 2][j] = make(first + j, texts[r % 2][j]);
        }, [] {});
        made = making;
    }
}

// The room of one block of writeInBlocks: the blocks of two rounds take 16 MiB at most
// on any thread count, and are long enough to be written from where they stand.
std::size_t blockBytesFor(unsigned threads) {
    return std::clamp((std::size_t{8} << 20) / threadCount(threads), std::size_t{64} << 10, std::size_t{1} << 20);
}

// The room a block gives a name: the run's width, or a longer name where one has it.
std::size_t nameRoom(const CodedRun& run) {
    std::size_t longest = run.nameWidth;
    for (const std::string& name : run.names) longest = std::max(longest, nexusNameLength(name));
    return longest;
}

// A row's label: the name as a NEXUS token, padded with blanks to nameWidth + 3.
std::size_t labelLength(const std::string& name, std::size_t nameWidth) {
    return std::max(nexusNameLength(name), nameWidth) + 3;
}

char* putLabel(char* at, const std::string& name, std::size_t nameWidth) {
    char* const written = putNexusName(at, name);
    const std::size_t length = labelLength(name, nameWidth);
    std::memset(written, ' ', length - static_cast<std::size_t>(written - at));
    return at + length;
}

void writeLabel(TextSink& out, std::string& label, const std::string& name, std::size_t nameWidth) {
    label.resize(labelLength(name, nameWidth));
    putLabel(label.data(), name, nameWidth);
    out.write(label);
}

void writeRows(TextSink& out, const CodedRun& run, const std::vector<std::string>& rows) {
    std::string label;
    for (std::size_t i = 0; i < static_cast<std::size_t>(run.taxonCount); ++i) {
        writeLabel(out, label, run.names[i], run.nameWidth);
        out.write(rows[i]);
        out.write("\n");
    }
}

using SymbolTable = std::array<char, 256>;

SymbolTable symbolTable(const StateSymbols& symbols) {
    SymbolTable symbolOf{};
    for (int c = 0; c < 256; ++c) symbolOf[static_cast<std::size_t>(c)] = symbols.of(static_cast<char>(c));
    return symbolOf;
}

// The gap-state rows [from, to) with the symbols in place of the states, into `text`,
// which has room for them.
std::size_t putStateRows(std::string& text, const CodedRun& run, const GapMatrix& matrix, const SymbolTable& symbolOf,
                         std::size_t from, std::size_t to) {
    char* at = text.data();
    for (std::size_t i = from; i < to; ++i) {
        at = putLabel(at, run.names[i], run.nameWidth);
        for (const char state : matrix.rows[i]) *at++ = symbolOf[static_cast<unsigned char>(state)];
        *at++ = '\n';
    }
    return static_cast<std::size_t>(at - text.data());
}

// A row too long for a block of its own is translated piece by piece on this thread.
void writeLongStateRows(TextSink& out, const CodedRun& run, const GapMatrix& matrix, const SymbolTable& symbolOf) {
    constexpr std::size_t Piece = std::size_t{1} << 16;
    std::string label, cells(Piece, '\0');
    for (std::size_t i = 0; i < static_cast<std::size_t>(run.taxonCount); ++i) {
        writeLabel(out, label, run.names[i], run.nameWidth);
        const std::string& states = matrix.rows[i];
        for (std::size_t from = 0; from < states.size(); from += Piece) {
            const std::size_t n = std::min(Piece, states.size() - from);
            for (std::size_t k = 0; k < n; ++k) cells[k] = symbolOf[static_cast<unsigned char>(states[from + k])];
            out.write(std::string_view(cells.data(), n));
        }
        out.write("\n");
    }
}

// The gap-state rows with the symbols in place of the states: translated in blocks of
// rows on all threads (see writeInBlocks), as translating takes longer than writing. The
// blocks of two rounds take 16 MiB at most, whatever the thread count.
void writeStateRows(TextSink& out, const CodedRun& run, const GapMatrix& matrix, const StateSymbols& symbols,
                    unsigned threads) {
    const std::size_t blockBytes = blockBytesFor(threads);
    const SymbolTable symbolOf = symbolTable(symbols);
    const auto taxa = static_cast<std::size_t>(run.taxonCount);
    std::size_t longestRow = 0;
    for (std::size_t i = 0; i < taxa; ++i) longestRow = std::max(longestRow, matrix.rows[i].size());
    const std::size_t rowBytes = nameRoom(run) + 3 + longestRow + 1;
    if (rowBytes > blockBytes) return writeLongStateRows(out, run, matrix, symbolOf);
    const std::size_t rowsPerBlock = std::min(taxa, blockBytes / rowBytes);
    const std::size_t blocks = rowsPerBlock == 0 ? 0 : (taxa + rowsPerBlock - 1) / rowsPerBlock;
    writeInBlocks(out, blocks, rowsPerBlock * rowBytes, threads, [&](std::size_t b, std::string& text) {
        const std::size_t from = b * rowsPerBlock;
        return putStateRows(text, run, matrix, symbolOf, from, std::min(taxa, from + rowsPerBlock));
    });
}

// Writes `value` (0 or more) in decimal, right-aligned with blanks in a field of at
// least `width`, and returns the end of what it wrote.
char* putField(char* at, std::uint64_t value, std::size_t width) {
    char digits[20];
    char* const end = digits + sizeof digits;
    char* first = end;
    for (; value >= 100; value /= 100) {
        first -= 2;
        std::memcpy(first, &DigitPairs[static_cast<std::size_t>(value % 100) * 2], 2);
    }
    if (value >= 10) {
        first -= 2;
        std::memcpy(first, &DigitPairs[static_cast<std::size_t>(value) * 2], 2);
    } else {
        *--first = static_cast<char>('0' + value);
    }
    const auto length = static_cast<std::size_t>(end - first);
    if (length < width) {
        std::memset(at, ' ', width - length);
        at += width - length;
    }
    std::memcpy(at, first, length);
    return at + length;
}

char* put(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// The list line of gap `number` written at `at`, which has room for it.
char* putGapListLine(char* at, const GapRecord& gap, std::int64_t number, std::string_view name) {
    at = put(at, "[ ");
    at = putField(at, static_cast<std::uint64_t>(number), 4);
    at = put(at, ": ");
    at = putField(at, static_cast<std::uint64_t>(gap.start) + 1, 5);
    at = put(at, " - ");
    at = putField(at, static_cast<std::uint64_t>(gap.end) + 1, 4);
    at = put(at, " ");
    at = putField(at, static_cast<std::uint64_t>(gap.count), 5);
    at = put(at, gap.informative ? "   " : "*  ");
    at = put(at, name);
    return put(at, " ]\n");
}

// The most a list line takes besides its name: the literals and four numbers of 20 digits.
constexpr std::size_t LineRoom = 16 + 4 * 21;

// The first taxon's name in the gap list, which is a comment: as in the rows, with no
// bracket that would end the comment. `room` holds it when it differs from the name.
std::string_view listName(const std::string& name, std::string& room) {
    if (!needsNexusQuotes(name)) return name;
    room = commentText(nexusName(name));
    return room;
}

// The list lines of gaps [from, to) into `text`, which is sized for them at most.
std::size_t putGapListLines(std::string& text, const CodedRun& run, const std::vector<GapRecord>& gaps,
                            std::size_t from, std::size_t to) {
    char* at = text.data();
    std::string room;
    for (std::size_t k = from; k < to; ++k) {
        const GapRecord& gap = gaps[k];
        at = putGapListLine(at, gap, static_cast<std::int64_t>(k) + 1,
                            listName(run.names[static_cast<std::size_t>(gap.firstTaxon)], room));
    }
    return static_cast<std::size_t>(at - text.data());
}

// A long list is formatted in blocks on all threads (see writeInBlocks): formatting
// alone would take longer than writing.
void writeGapList(TextSink& out, const CodedRun& run, const std::vector<GapRecord>& gaps, unsigned threads) {
    out.write("\n[GAPLIST: * = gap uninformative]\n");
    out.write("[   no.    base pos.  #occ   first occurrence]\n");
    const std::size_t lineBytes = LineRoom + nameRoom(run);
    const std::size_t linesPerBlock = std::max<std::size_t>(1, blockBytesFor(threads) / lineBytes);
    const std::size_t blocks = (gaps.size() + linesPerBlock - 1) / linesPerBlock;
    // Room for the lines a block holds: a short list gets a short block, not one that is
    // filled and handed back for every dataset of a run of many small ones.
    const std::size_t lines = std::min(linesPerBlock, gaps.size());
    writeInBlocks(out, blocks, lines * lineBytes, threads, [&](std::size_t b, std::string& text) {
        const std::size_t from = b * linesPerBlock;
        return putGapListLines(text, run, gaps, from, std::min(gaps.size(), from + linesPerBlock));
    });
}

}  // namespace

std::string gapListLine(const GapRecord& gap, std::int64_t number, const std::string& firstTaxonName) {
    std::string line(LineRoom + firstTaxonName.size(), '\0');
    line.resize(static_cast<std::size_t>(putGapListLine(line.data(), gap, number, firstTaxonName) - line.data()));
    return line;
}

void writeDatasetBlock(TextSink& out, const CodedRun& run, const DatasetCoding& coding, const StateSymbols& symbols,
                       unsigned threads) {
    writeDatasetRows(out, run, coding.dataset);
    writeDatasetGaps(out, run, coding, symbols, threads);
}

void writeDatasetRows(TextSink& out, const CodedRun& run, const Dataset& dataset) {
    out.write("[Datafile: ");
    out.write(commentText(dataset.path));
    out.write("]\n");
    writeRows(out, run, dataset.sequences);
    out.write("\n\n");
}

void writeDatasetGaps(TextSink& out, const CodedRun& run, const DatasetCoding& coding, const StateSymbols& symbols,
                      unsigned threads) {
    if (!run.codeGaps) return;

    const std::string legend = std::string("[GAPMATRIX: absent='") + symbols.absent + "'  present='" +
                               symbols.present + "'  unknown='" + symbols.unknown + "']\n";
    out.write(legend);
    writeStateRows(out, run, coding.matrix, symbols, threads);
    writeGapList(out, run, coding.gaps, threads);
    out.write("\n\n");
}

}  // namespace trevask
