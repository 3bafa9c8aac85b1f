// Our own reading of NEXUS matrices against NCL's: every file reads the same either way
// (rows, names, charsets, the refusal and its line), and the layouts it takes are read
// by it, on one thread or many.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "input/format.h"
#include "input/matrix_reader.h"
#include "support/refusals.h"

namespace trevask {
namespace {

std::string describe(const Result<InputFile, ReadFailure>& file) {
    if (!file) return "refused: " + testing::failureText(file.error());
    std::string text;
    const Dataset& d = file->dataset;
    text += "taxa " + std::to_string(d.taxonCount) + " length " + std::to_string(d.length) + "\n";
    for (std::size_t k = 0; k < d.names.size(); ++k) text += d.names[k] + " " + d.sequences[k] + "\n";
    for (const Charset& set : file->charsets) {
        text += "charset " + set.name;
        for (const ColumnSpan& span : set.ranges) text += " " + std::to_string(span.first) + "-" + std::to_string(span.last);
        text += "\n";
    }
    return text + "refusal: " + testing::refusalText(file->charsetRefusal) + "\n";
}

// Reads `bytes` both ways; returns whether our reader took the matrix.
bool expectSameReading(const std::string& bytes, InputFormat format = InputFormat::Detect) {
    const auto ours = parseInput(bytes, "in.nex", format, {}, true);
    const auto ncl = parseInput(bytes, "in.nex", format, {}, false);
    EXPECT_EQ(describe(ours), describe(ncl)) << bytes;
    if (ncl) {
        EXPECT_FALSE(ncl->ownMatrix);
    }
    return ours && ours->ownMatrix;
}

// A NEXUS file of one alignment, written in one of the ways FORMAT allows.
struct Variant {
    bool charactersBlock = false;  // TAXA and CHARACTERS blocks instead of DATA
    bool interleaved = false;
    bool matchchar = false;
    bool customSymbols = false;  // GAP=~ MISSING=0
    bool quotedNames = false;
    bool comments = false;
    bool crlf = false;
    bool lowerCase = false;
    bool wrapped = false;  // rows over several lines
};

constexpr std::string_view States = "ACGTRYKMSWBDHVN";

std::string writeNexus(const Variant& v, std::mt19937& random, std::size_t taxa, std::size_t chars) {
    std::vector<std::string> names, rows(taxa);
    for (std::size_t k = 0; k < taxa; ++k) {
        std::string name = "t" + std::to_string(k) + "_x";
        if (v.quotedNames && k % 2 == 1) name = "'Homo sapiens " + std::to_string(k) + "'";
        if (v.quotedNames && k == 2) name = "'O''Brien'";
        names.push_back(name);
    }
    const char gap = v.customSymbols ? '~' : '-';
    const char missing = v.customSymbols ? '0' : '?';
    for (std::size_t j = 0; j < chars; ++j)
        for (std::size_t k = 0; k < taxa; ++k) {
            const unsigned roll = random() % 20;
            char c = roll < 3 ? gap : roll == 3 ? missing : States[random() % (roll < 15 ? 4 : States.size())];
            if (v.lowerCase && random() % 3 == 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (v.matchchar && k > 0 && (random() % 2 == 0)) c = rows[0][j];
            rows[k] += c;
        }
    const std::string nl = v.crlf ? "\r\n" : "\n";
    std::string format = " FORMAT DATATYPE=DNA";
    if (v.customSymbols) format += " GAP=~ MISSING=0";
    else format += " GAP=- MISSING=?";
    if (v.matchchar) format += " MATCHCHAR=.";
    if (v.interleaved) format += " INTERLEAVE";
    format += ";" + nl;
    std::string out = "#NEXUS" + nl + "[written for the tests]" + nl;
    const std::string dims = "NTAX=" + std::to_string(taxa) + " NCHAR=" + std::to_string(chars);
    if (v.charactersBlock) {
        out += "BEGIN TAXA;" + nl + " DIMENSIONS NTAX=" + std::to_string(taxa) + ";" + nl + " TAXLABELS";
        for (const std::string& name : names) out += " " + name;
        out += ";" + nl + "END;" + nl + "BEGIN CHARACTERS;" + nl + " DIMENSIONS NCHAR=" + std::to_string(chars) + ";" + nl;
    } else {
        out += "BEGIN DATA;" + nl + " DIMENSIONS " + dims + ";" + nl;
    }
    out += format + " MATRIX" + nl;
    const auto cellOf = [&](std::size_t k, std::size_t j) { return v.matchchar && k > 0 && rows[k][j] == rows[0][j] ? '.' : rows[k][j]; };
    const std::size_t width = v.interleaved ? 7 : chars;
    for (std::size_t from = 0; from < chars; from += width) {
        for (std::size_t k = 0; k < taxa; ++k) {
            out += names[k] + (k % 3 == 0 ? "\t" : "   ");
            if (v.comments && k == 1) out += "[a comment]";
            for (std::size_t j = from; j < std::min(chars, from + width); ++j) {
                out += cellOf(k, j);
                if (v.wrapped && !v.interleaved && j % 10 == 9) out += nl;
                if (v.comments && j == from + 3 && k % 2 == 0) out += "[in the cells]";
            }
            out += nl;
            if (v.comments && k == 0 && !v.interleaved) out += "[between rows " + nl + " over two lines]" + nl;
        }
        if (v.interleaved) out += nl;
    }
    out += ";" + nl + "END;" + nl + "BEGIN SETS;" + nl + " CHARSET first = 1-" + std::to_string(chars / 2) + ";" + nl +
           " CHARSET second = " + std::to_string(chars / 2 + 1) + "-" + std::to_string(chars) + ";" + nl + "END;" + nl;
    return out;
}

TEST(NexusMatrix, EveryFormatCombinationReadsAsNclReadsIt) {
    std::mt19937 random(7);
    int taken = 0, combinations = 0;
    for (unsigned bits = 0; bits < (1u << 9); ++bits) {
        const Variant v{(bits & 1) != 0,  (bits & 2) != 0,  (bits & 4) != 0,   (bits & 8) != 0,  (bits & 16) != 0,
                        (bits & 32) != 0, (bits & 64) != 0, (bits & 128) != 0, (bits & 256) != 0};
        if (v.wrapped && v.interleaved) continue;
        SCOPED_TRACE("variant " + std::to_string(bits));
        const bool own = expectSameReading(writeNexus(v, random, 5, 23));
        ++combinations;
        taken += own;
        // Comments stay out of interleaved matrices of our own; everything else is ours.
        if (!(v.comments && v.interleaved)) {
            EXPECT_TRUE(own);
        }
    }
    EXPECT_GT(taken, combinations / 2);
}

TEST(NexusMatrix, FilesThatAreReadOtherwiseOrRefusedReadAsNclReadsThem) {
    const std::string head = "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=3 NCHAR=4;\n";
    const std::string tail = "END;\n";
    const std::vector<std::string> matrices = {
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\na ACGT\nb AC-T\nc ACG?\n;\n",                 // plain
        "FORMAT DATATYPE=DNA GAP=-; MATRIX a ACGT b AC-T c ACG? ;\n",                      // one line
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\na ACGT\nb AC-T\nc ACG\n;\n",                   // a row short
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\na ACGT\nb AC-T\nc ACG??\n;\n",                 // a row long
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\na ACGT\nb AC-T\n;\n",                          // a taxon missing
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\na ACGT\nb AC-T\nc ACGT\nd ACGT\n;\n",          // one too many
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\na ACGT\na AC-T\nc ACG?\n;\n",                  // a label twice
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\na ACGT\nb AC(AG)T\nc ACG?\n;\n",               // a state set... of 5
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\na ACGT\nb A(AG)GT\nc AC{CT}?\n;\n",            // state sets
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\na ACGT\nb ACJT\nc ACG?\n;\n",                  // no DNA state
        "FORMAT DATATYPE=DNA GAP=- MATCHCHAR=.; MATRIX\na AC.T\nb AC-T\nc ACG?\n;\n",      // match in the first row
        "FORMAT DATATYPE=DNA GAP=- EQUATE=\"Z=A\"; MATRIX\na ACGT\nb ZC-T\nc ACG?\n;\n",   // EQUATE
        "FORMAT DATATYPE=DNA GAP=- TRANSPOSE; MATRIX\n1 AAA\n2 CCC\n3 GGG\n4 TTT\n;\n",   // TRANSPOSE
        "FORMAT DATATYPE=DNA GAP=- NOLABELS; MATRIX\nACGT\nAC-T\nACG?\n;\n",               // no labels
        "FORMAT DATATYPE=DNA GAP=- RESPECTCASE; MATRIX\na acgt\nb AC-T\nc ACG?\n;\n",      // case kept
        "FORMAT DATATYPE=RNA; MATRIX\na ACGU\nb AC-U\nc ACG?\n;\n",                  // RNA
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\na ACGT\nb AC-T\nc [unclosed ACG?\n;\n",         // a comment not closed
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\na ACGT\nb [a [nested] one] AC-T\nc ACG?\n;\n",  // nested comments
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\n'a b' ACGT\nb AC-T\n'' ACG?\n;\n",              // an empty quoted name
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\na-1 ACGT\nb AC-T\nc ACG?\n;\n",                 // punctuation in a label
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\na ACGT\rb AC-T\rc ACG?\r;\n",                   // CR alone
        "FORMAT DATATYPE=DNA GAP=- INTERLEAVE; MATRIX\na AC\nb AC\nc AC\n\na GT\nb -T\nc G?\n;\n",
        "FORMAT DATATYPE=DNA GAP=- INTERLEAVE; MATRIX\na AC\nb AC\nc AC\n\nb GT\na -T\nc G?\n;\n",  // another order
        "FORMAT DATATYPE=DNA GAP=- INTERLEAVE; MATRIX\na ACG\nb ACG\nc ACG\n\na T\nb T\nc ?;\n",
        "FORMAT DATATYPE=DNA GAP=- INTERLEAVE; MATRIX\na A\nb AC\nc AC\n\na CGT\nb GT\nc G?\n;\n",   // widths differ
        "FORMAT DATATYPE=DNA GAP=- INTERLEAVE; MATRIX\na ACGT\nb ACGT\nc ACGT\n;\n",
        "FORMAT DATATYPE=DNA GAP=- INTERLEAVE; MATRIX\na AC\nb AC\nc AC\n\na GT\nb -T\n;\n",       // a line missing
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\na ACGT\nb AC-T\nc ACG?\n;\nBEGIN SETS; CHARSET x = 1-9; END;\n",  // after it
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\na ACGT\nb AC-T\nc ACG?\n;\nEND;\nBEGIN MRBAYES;\n charset x = 1-2;\n"
        " charset y = 3-4;\n",                                                          // sets read from the stream after it
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\na ACGT\nb AC-T\nc ACG?\nEND;\n",                // no ';'
        "FORMAT DATATYPE=PROTEIN; MATRIX\na ACGT\nb AC-T\nc ACG?\n;\n",               // not DNA
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\na ACGT\nb AC-T\nc ACG?",                        // cut short
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\n1 ACGT\n2 AC-T\n3 ACG?\n;\n",                   // numbers as labels
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\na ACGTb AC-Tc ACG?;\n",                         // rows run together
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\na AC\tGT\nb A C - T\nc\nACG?\n;\n",             // blanks in rows
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\n\xC3\xA9t\xC3\xA9 ACGT\nb AC-T\nc ACG?\n;\n",   // UTF-8 label
        "FORMAT DATATYPE=DNA GAP=A; MATRIX\na ACGT\nb AC-T\nc ACG?\n;\n",             // a state as gap
        "FORMAT DATATYPE=DNA GAP=- MATCHCHAR=A; MATRIX\na ACGT\nb AC-T\nc ACG?\n;\n",       // a state as match
        "FORMAT DATATYPE=DNA MISSING=-; MATRIX\na ACGT\nb AC-T\nc ACG?\n;\n",         // '-' as missing
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\na ACGT\nb AC-T\nc ACGX\n;\n",                   // X
        "FORMAT DATATYPE=DNA GAP=-; MATRIX\na ACGT\nb AC-T\nc ACG.\n;\n",                   // '.' without MATCHCHAR
    };
    for (const std::string& matrix : matrices) {
        SCOPED_TRACE(matrix);
        expectSameReading(head + matrix + tail);
        // The same matrix in a CHARACTERS block of its own taxa.
        expectSameReading("#NEXUS\nBEGIN TAXA; DIMENSIONS NTAX=3; TAXLABELS a b c; END;\nBEGIN CHARACTERS; "
                          "DIMENSIONS NCHAR=4;\n" + matrix + tail);
    }
    // The matrix right after the word MATRIX, a comment there, a byte-order mark.
    for (const std::string& start : {std::string("MATRIX a ACGT"), std::string("MATRIX[c]a ACGT"),
                                     std::string("MATRIX\r\na ACGT"), std::string("MATRIX 'a' ACGT")}) {
        SCOPED_TRACE(start);
        const bool own = expectSameReading(head + "FORMAT DATATYPE=DNA GAP=-; " + start + "\nb AC-T\nc ACG?\n;\n" + tail);
        EXPECT_EQ(own, start.find('[') == std::string::npos);  // NCL is then inside a comment
        expectSameReading("\xEF\xBB\xBF" + head + "FORMAT DATATYPE=DNA GAP=-; " + start + "\nb AC-T\nc ACG?\n;\n" + tail);
    }
}

TEST(NexusMatrix, RefusalsAfterTheMatrixNameTheirLine) {
    // NCL reads what follows the matrix at the lines where it stands, whoever reads the matrix.
    const std::string file =
        "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=4; FORMAT DATATYPE=DNA GAP=-;\nMATRIX\na ACGT\n\n[x\n]\nb AC-T\n;\n"
        "END;\nBEGIN TAXA;\n DIMENSIONS NTAX=x;\nEND;\n";
    const auto ours = parseInput(file, "in.nex", InputFormat::Nexus, {}, true);
    ASSERT_FALSE(ours);
    EXPECT_NE(testing::failureText(ours.error()).find("line 12"), std::string::npos) << testing::failureText(ours.error());
    EXPECT_TRUE(expectSameReading(file.substr(0, file.find("BEGIN TAXA"))));
    expectSameReading(file);
}

// Every NEXUS and PHYLIP file of the tests and the fuzz seeds.
TEST(NexusMatrix, TheFilesOfTheTestsReadAsNclReadsThem) {
    int files = 0;
    for (const std::string folder : {TREVASK_TEST_DATA, TREVASK_SOURCE_DIR "/fuzz/seeds", TREVASK_SOURCE_DIR "/fuzz/regressions",
                                     TREVASK_SOURCE_DIR "/examples"}) {
        if (!std::filesystem::exists(folder)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file() || entry.file_size() > (std::uintmax_t{1} << 20)) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            const InputFormat format = detectFormat(bytes.str());
            if (format != InputFormat::Nexus && format != InputFormat::Phylip) continue;
            SCOPED_TRACE(entry.path().string());
            expectSameReading(bytes.str());
            ++files;
        }
    }
    EXPECT_GE(files, 5);
}

// The matrix read in pieces on several threads reads as on one.
TEST(NexusMatrix, PiecesOnSeveralThreadsReadAsOne) {
    std::mt19937 random(11);
    for (const bool interleaved : {false, true})
        for (const bool wrapped : {false, true}) {
            if (interleaved && wrapped) continue;
            Variant v;
            v.interleaved = interleaved;
            v.wrapped = wrapped;
            v.matchchar = true;
            v.crlf = wrapped;
            const std::string file = writeNexus(v, random, 40, 300);
            const std::size_t from = file.find("MATRIX") + 6;
            const ByteSource source = memorySource(file);
            MatrixShape shape;
            shape.taxa = 40;
            shape.chars = 300;
            shape.interleaved = interleaved;
            shape.matchchar = '.';
            for (const char c : std::string_view("ACGTRYKMSWBDHVN-?")) shape.cells[static_cast<unsigned char>(c)] = c;
            const auto one = readNexusMatrix(source, from, file.size(), shape, 1);
            ASSERT_TRUE(one);
            for (const std::size_t piece : {64, 200, 1000, 5000}) {
                SCOPED_TRACE(std::to_string(interleaved) + std::to_string(wrapped) + " pieces of " + std::to_string(piece));
                const auto many = readNexusMatrix(source, from, file.size(), shape, 8, piece);
                ASSERT_TRUE(many);
                EXPECT_EQ(many->rows, one->rows);
                EXPECT_EQ(many->labels, one->labels);
                EXPECT_EQ(many->labelLines, one->labelLines);
                EXPECT_EQ(many->end, one->end);
                EXPECT_EQ(many->newlines, one->newlines);
            }
            EXPECT_EQ(one->end, file.find(";", file.find("MATRIX")));
            EXPECT_EQ(one->labels[2], "t2_x");
            EXPECT_EQ(one->rows[1].find('.'), std::string::npos);
        }
}

// Interleaved matrices whose blocks are not laid out alike, read in pieces as on one:
// pieces that cannot be placed by where they start, or are placed wrongly, read from the
// lines counted before them.
TEST(NexusMatrix, UnevenBlocksReadInPiecesAsOnOne) {
    const struct {
        const char* what;
        std::size_t blankEvery;   // blocks k with k % blankEvery == 0 have an extra blank line after them
        std::size_t blanksEvery;  // lines k with k % blanksEvery == 0 end in two blanks
        std::size_t lineBlank;    // a line written as blanks of its length, 0 for none
        bool read;
    } rows[] = {
        {"blank lines between blocks vary", 3, 0, 0, true},
        {"some lines end in blanks", 0, 7, 0, true},
        {"a line of blanks where a line is missing", 0, 0, 1000, false},
    };
    std::mt19937 random(23);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        constexpr std::size_t Taxa = 12, Chars = 5003, Width = 40;
        std::vector<std::string> cells(Taxa);
        for (std::string& r : cells)
            for (std::size_t j = 0; j < Chars; ++j) r += "ACGT-?"[random() % 6];
        std::string file = "MATRIX\n";
        std::size_t line = 0;
        for (std::size_t from = 0, block = 0; from < Chars; from += Width, ++block) {
            for (std::size_t k = 0; k < Taxa; ++k, ++line) {
                const std::string text = "t" + std::to_string(k % 10) + std::to_string(k / 10) + " " + cells[k].substr(from, Width);
                if (row.lineBlank != 0 && line == row.lineBlank) {
                    file += std::string(text.size(), ' ') + "\n";
                    continue;
                }
                file += text + (row.blanksEvery && line % row.blanksEvery == 0 ? "  \n" : "\n");
            }
            file += row.blankEvery && block > 0 && block % row.blankEvery == 0 ? "\n\n" : "\n";
        }
        file += ";\nEND;\n";
        const ByteSource source = memorySource(file);
        MatrixShape shape;
        shape.taxa = Taxa;
        shape.chars = Chars;
        shape.interleaved = true;
        for (const char c : std::string_view("ACGT-?")) shape.cells[static_cast<unsigned char>(c)] = c;
        const auto one = readNexusMatrix(source, 6, file.size(), shape, 1);
        ASSERT_EQ(one.has_value(), row.read);
        if (one) {
            EXPECT_EQ(one->rows, cells);
        }
        for (const std::size_t piece : {500, 3000, 20000}) {
            SCOPED_TRACE("pieces of " + std::to_string(piece));
            const auto many = readNexusMatrix(source, 6, file.size(), shape, 8, piece);
            ASSERT_EQ(many.has_value(), row.read);
            if (many) {
                EXPECT_EQ(many->rows, one->rows);
                EXPECT_EQ(many->end, one->end);
                EXPECT_EQ(many->newlines, one->newlines);
            }
        }
    }
}

}  // namespace
}  // namespace trevask
