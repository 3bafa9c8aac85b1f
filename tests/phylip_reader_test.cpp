// Our own reading of PHYLIP files against NCL's: every file reads the same either way
// (rows, names, the refusal), the layouts it takes are read by it, and pieces read on
// several threads read as the whole.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "input/format.h"
#include "input/phylip_reader.h"
#include "support/files.h"
#include "support/refusals.h"

namespace trevask {
namespace {

std::string describe(const Result<InputFile, ReadFailure>& file) {
    if (!file) return "refused: " + testing::failureText(file.error());
    std::string text = "taxa " + std::to_string(file->dataset.taxonCount) + " length " + std::to_string(file->dataset.length) + "\n";
    for (std::size_t k = 0; k < file->dataset.names.size(); ++k)
        text += "[" + file->dataset.names[k] + "] " + file->dataset.sequences[k] + "\n";
    return text;
}

// Reads `bytes` both ways; returns whether our reader read it.
bool expectSameReading(const std::string& bytes) {
    const auto ours = parseInput(bytes, "in.phy", InputFormat::Phylip, {}, true);
    const auto ncl = parseInput(bytes, "in.phy", InputFormat::Phylip, {}, false);
    EXPECT_EQ(describe(ours), describe(ncl)) << bytes;
    return ours && ours->ownMatrix;
}

TEST(PhylipRows, SmallFilesReadAsNclReadsThem) {
    struct Row {
        std::string bytes;
        bool ours;  // read by our reader, not handed to NCL
    };
    const std::vector<Row> rows = {
        {"2 4\na ACGT\nb AC-T\n", true},
        {"2 4\na ACGT\nb AC-T", true},                 // no line break at the end
        {"2 4\na AC\nGT\nb AC-T\n", true},             // a row over two lines
        {"2 4\na\nACGT\nb\nAC-T\n", true},             // the name on a line of its own
        {"2 4\na  A C G T\nb\tAC-T\n", true},          // blanks and tabs among the cells
        {"2 4\na acgt\nb AC-T\n", true},               // lower case
        {"2 4\na ACGX\nb AC-T\n", true},               // X
        {"2 4\na ACG?\nb ACNT\n", true},
        {"2 4\na ACGT\nb AC.T\n", true},               // a match cell
        {"2 4\na ACGT\nb AC-T\n\n\n  \n", true},       // blank lines at the end
        {"2 4\na_b ACGT\nb;c AC-T\n", true},           // any bytes in a name
        {"2 4\r\na ACGT\r\nb AC-T\r\n", true},         // CR LF
        {"\n\n 2  4 \na ACGT\n\nb AC-T\n", true},      // blank lines, blanks in the header
        {"2 8\na ACGT\nb AC-T\n\nACGT\nAC-T\n", true}, // interleaved
        {"2 8\nt1 ACGT\nt2 AC-T\nACGT\nAC-T\n", true}, // interleaved, no blank line
        {"2 8\nt1 ACGT\nt2 AC-T\n\nAC GT\n A C-T\n", true},
        {"2 8\nt1 ACG.\nt2 AC-T\n\nACGT\n.C-T\n", false},  // a match cell in the first row
        {"2 8\nt1 ACGT\nt2 AC-T\n\nACGT\nACCT\n\n", true},
        {"2 4\na ACGTb AC-T\n", false},                // refused: a row longer than NCHAR
        {"2 4\na ACGT b AC-T\n", false},
        {"2 4\na ACGTA\nb AC-T\n", false},
        {"2 4\na ACG.\nb AC.T\n", false},              // a match cell in the first row
        {"2 4\na ACGT\nb AC-T\nextra stuff\n", false}, // more than the header says
        {"2 4\na ACGT\nb AC-T\n\x1a", false},
        {"2 4\na ACGT\n", false},                      // a taxon missing
        {"2 4\na ACGU\nb AC-U\n", false},              // RNA
        {"2 4\na ACGT\nA AC-T\n", false},              // a name twice
        {"2 4\nabcdefghijACGT\nb         AC-T\n", false},  // strict names
        {"2 4\nHomo sap  ACGT\nPan       AC-T\n", false},
        {"2 4\na AC{GT}T\nb AC-T\n", false},
        {"2 4\na AC(GT)T\nb AC-T\n", false},
        {"2 4\na 1CGT\nb AC-T\n", false},
        {"2 4\na AC[x]GT\nb AC-T\n", false},
        {"2 4\na ACGT\rb AC-T\r", false},              // CR alone
        {"2 4 I\na ACGT\nb AC-T\n", false},            // a third word in the header
        {"2 8\nt1 ACG\nt2 AC-T\n\nACGTA\nAC-T\n", false},   // lines of other widths
        {"2 8\nt1 ACGT\nt2 AC-T\n\nt1 ACGT\nt2 AC-T\n", false},  // names in every block
        {"2 8\nt1 ACGT\nt2 AC-T\n\nACGT\nAC-T\nmore\n", false},
        {"2 8\nt1 ACGT\nt2 AC-T\n\nACGT\n", false},    // a line missing
        {"2 8\nAC ACGT\nGT AC-T\nACGT\nAC-T\n", true}, // names that are cells: read as one row after the other
        {"3 4\na ACGT\nb AC-T\nc ACG\n", false},
        {"0 4\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(expectSameReading(row.bytes), row.ours);
    }
}

// One alignment written as sequential and interleaved PHYLIP in several ways.
std::string writePhylip(std::mt19937& random, std::size_t taxa, std::size_t chars, bool interleaved, bool wrapped,
                        bool crlf, bool grouped) {
    static constexpr std::string_view States = "ACGTacgtRYKMSWBDHVNnXx-?";
    std::vector<std::string> rows(taxa);
    for (std::string& row : rows)
        for (std::size_t j = 0; j < chars; ++j) row += States[random() % (random() % 4 == 0 ? States.size() : 4)];
    const std::string nl = crlf ? "\r\n" : "\n";
    std::string out = std::to_string(taxa) + " " + std::to_string(chars) + nl;
    const std::size_t width = interleaved ? 50 : wrapped ? 60 : chars;
    for (std::size_t from = 0; from < chars; from += width) {
        for (std::size_t k = 0; k < taxa; ++k) {
            if (from == 0) out += "taxon_" + std::to_string(k) + (k % 2 ? "\t" : "  ");
            for (std::size_t j = from; j < std::min(chars, from + width); ++j) {
                if (grouped && j > from && (j - from) % 10 == 0) out += ' ';
                out += rows[k][j];
            }
            out += nl;
            if (wrapped && !interleaved)
                for (std::size_t at = width; at < chars; at += width) out += rows[k].substr(at, width) + nl;
        }
        if (interleaved) out += nl;
        if (!interleaved) break;
    }
    return out;
}

TEST(PhylipRows, GeneratedFilesReadAsNclReadsThem) {
    std::mt19937 random(3);
    for (unsigned bits = 0; bits < 16; ++bits) {
        const bool interleaved = bits & 1, wrapped = bits & 2, crlf = bits & 4, grouped = bits & 8;
        SCOPED_TRACE("layout " + std::to_string(bits));
        EXPECT_TRUE(expectSameReading(writePhylip(random, 7, 173, interleaved, wrapped, crlf, grouped)));
    }
}

TEST(PhylipRows, PiecesOnSeveralThreadsReadAsOne) {
    std::mt19937 random(5);
    MatrixShape cells;
    for (const char c : std::string_view("ACGTRYKMSWBDHVNX-?")) {
        cells.cells[static_cast<unsigned char>(c)] = c;
        cells.cells[static_cast<unsigned char>(std::tolower(c))] = c;
    }
    for (const bool interleaved : {false, true})
        for (const bool wrapped : {false, true}) {
            const std::string file = writePhylip(random, 60, 400, interleaved, wrapped, wrapped, false);
            const ByteSource source = memorySource(file);
            const auto one = readPhylip(source, 0, file.size(), cells, 1);
            ASSERT_TRUE(one);
            EXPECT_EQ(one->names[3], "taxon_3");
            for (const std::size_t piece : {64, 300, 2000}) {
                SCOPED_TRACE(std::to_string(interleaved) + std::to_string(wrapped) + " pieces of " + std::to_string(piece));
                const auto many = readPhylip(source, 0, file.size(), cells, 8, piece);
                ASSERT_TRUE(many);
                EXPECT_EQ(many->names, one->names);
                EXPECT_EQ(many->rows, one->rows);
            }
        }
}

// Interleaved files whose blocks are not laid out alike (the pieces are then not placed
// by where they start, or placed wrongly, and their lines are counted after all), and one
// that lacks a line deep inside: read in pieces as on one.
TEST(PhylipRows, UnevenBlocksReadInPiecesAsOnOne) {
    MatrixShape cells;
    for (const char c : std::string_view("ACGT-?")) cells.cells[static_cast<unsigned char>(c)] = c;
    const struct {
        const char* what;
        std::size_t blankEvery;  // blocks k with k % blankEvery == 0 have an extra blank line after them
        std::size_t blanksEvery;  // lines k with k % blanksEvery == 0 end in two blanks
        std::size_t lineMissing;  // a line left out of the file, 0 for none
        bool blankInstead;        // the line left out is written as blanks of its length
        bool read;
    } rows[] = {
        {"blank lines between blocks vary", 3, 0, 0, false, true},
        {"one block has an extra blank line", 1000, 0, 0, false, true},
        {"some lines end in blanks", 0, 7, 0, false, true},
        {"a line missing", 0, 0, 1000, false, false},
        {"a line of blanks where a line is missing: the blocks after it look in place", 0, 0, 1000, true, false},
    };
    std::mt19937 random(17);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        constexpr std::size_t Taxa = 12, Chars = 5003, Width = 40;
        std::vector<std::string> cellsOf(Taxa);
        for (std::string& r : cellsOf)
            for (std::size_t j = 0; j < Chars; ++j) r += "ACGT-?"[random() % 6];
        std::string file = std::to_string(Taxa) + " " + std::to_string(Chars) + "\n";
        std::size_t line = 0;
        for (std::size_t from = 0, block = 0; from < Chars; from += Width, ++block) {
            for (std::size_t k = 0; k < Taxa; ++k, ++line) {
                if (row.lineMissing != 0 && line == row.lineMissing) {
                    if (row.blankInstead) file += std::string(Width, ' ') + "\n";
                    continue;
                }
                if (from == 0) file += "taxon_" + std::to_string(k) + " ";
                file += cellsOf[k].substr(from, Width) + (row.blanksEvery && line % row.blanksEvery == 0 ? "  \n" : "\n");
            }
            file += row.blankEvery && block > 0 && block % row.blankEvery == 0 ? "\n\n" : "\n";
        }
        const ByteSource source = memorySource(file);
        const auto one = readPhylip(source, 0, file.size(), cells, 1);
        ASSERT_EQ(one.has_value(), row.read);
        if (one) {
            EXPECT_EQ(one->rows, cellsOf);
        }
        for (const std::size_t piece : {500, 3000, 20000}) {
            SCOPED_TRACE("pieces of " + std::to_string(piece));
            const auto many = readPhylip(source, 0, file.size(), cells, 8, piece);
            ASSERT_EQ(many.has_value(), row.read);
            if (many) {
                EXPECT_EQ(many->rows, one->rows);
            }
        }
    }
}

// Files of several MiB, read from disk on several threads as on one, by our readers; a
// refused byte deep inside is named at its line whichever piece finds it.
TEST(PhylipRows, LargeFilesReadOnSeveralThreadsAsOnOne) {
    std::mt19937 random(9);
    const testing::TempDir dir;
    const std::string phylip = writePhylip(random, 40, 80'000, false, false, false, false);
    // The same rows as an interleaved NEXUS matrix, the labels on every line.
    std::vector<std::string> names, rows;
    for (std::size_t at = phylip.find('\n') + 1; at < phylip.size();) {
        const std::size_t end = phylip.find('\n', at);
        const std::string line = phylip.substr(at, end - at);
        names.push_back(line.substr(0, line.find_first_of(" \t")));
        rows.push_back(line.substr(line.find_first_not_of(" \t", names.back().size())));
        at = end + 1;
    }
    std::string nexus = "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=40 NCHAR=80000;\nFORMAT DATATYPE=DNA GAP=- MISSING=? INTERLEAVE;\nMATRIX\n";
    for (std::size_t from = 0; from < 80'000; from += 70) {
        for (std::size_t k = 0; k < rows.size(); ++k) nexus += names[k] + "  " + rows[k].substr(from, 70) + "\n";
        nexus += "\n";
    }
    nexus += ";\nEND;\n";
    for (const auto& [name, bytes] : {std::pair{"big.phy", phylip}, std::pair{"big.nex", nexus}}) {
        SCOPED_TRACE(name);
        ASSERT_GT(bytes.size(), std::size_t{3} << 20);
        const std::string path = dir.write(name, bytes);
        InputOptions one, many;
        many.threads = 6;
        const auto a = readInputFile(path, one), b = readInputFile(path, many);
        ASSERT_TRUE(a && b) << (a ? "" : testing::failureText(a.error())) << (b ? "" : testing::failureText(b.error()));
        EXPECT_TRUE(a->ownMatrix && b->ownMatrix);
        EXPECT_EQ(describe(a), describe(b));
        InputOptions ncl;
        ncl.ownMatrix = false;
        EXPECT_EQ(describe(a), describe(readInputFile(path, ncl)));
        // A byte NCL cannot take, on a line far into the file.
        std::string spoiled = bytes;
        std::size_t at = 0;
        for (int line = 0; line < 35; ++line) at = spoiled.find('\n', at) + 1;
        spoiled[at + 20] = '\xFF';
        const auto refused = readInputFile(dir.write(std::string("spoiled.") + name, spoiled), many);
        ASSERT_FALSE(refused);
        EXPECT_NE(testing::failureText(refused.error()).find(": line 36: the byte 0xFF"), std::string::npos) << testing::failureText(refused.error());
    }
}

}  // namespace
}  // namespace trevask
