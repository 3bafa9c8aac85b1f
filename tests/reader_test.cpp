// The dataset reader: tokens, names, the trailing-x trim, line ends and files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/dataset.h"
#include "support/files.h"

namespace trevask {
namespace {

struct ReaderCase {
    const char* what;
    std::string input;
    std::vector<std::string> names;
    std::vector<std::string> sequences;
    std::int64_t length;
};

const std::vector<ReaderCase>& readerCases() {
    static const std::vector<ReaderCase> cases = {
        {"empty file", "", {}, {}, 0},
        {"white space only", " \t\n\v\f\r\n", {}, {}, 0},
        {"no name token", "ACGT ACGT\nTTTT\n", {}, {}, 0},
        {"title line ignored", "some title line\n>a\nACGT\n", {"a"}, {"ACGT"}, 4},
        {"blank inside a name line", ">Homo sapiens\nACGT\n", {"Homo"}, {"sapiensACGT"}, 11},
        {"blank after the mark", "> a\nACGT\n", {""}, {"aACGT"}, 5},
        {"tokens concatenated", ">a\nAC GT\n\nAC-T\n", {"a"}, {"ACGTAC-T"}, 8},
        {"no final line feed", ">a\nACGT", {"a"}, {"ACGT"}, 4},
        {"CR LF line ends", ">a\r\nAC\r\nGT\r\n>b\r\nTTTT\r\n", {"a", "b"}, {"ACGT", "TTTT"}, 4},
        {"CR alone joins lines", ">a\rACGT\r", {"aACGT"}, {""}, 0},
        {"Ctrl-Z ends the data", ">a\nAC\x1AGT\n>b\nTT\n", {"a"}, {"AC"}, 2},
        {"Ctrl-Z right after a name", ">a\nACGT\n>b\x1A", {"a", "b"}, {"ACGT", ""}, 4},
        {"only the first mark is removed", ">>a\nAC\n", {">a"}, {"AC"}, 2},
        {"a name token cut off by the end", ">a\nAC\n>b", {"a", "b"}, {"AC", ""}, 2},
        {"length from the first taxon", ">a\nACGTAC\n>b\nACG\n", {"a", "b"}, {"ACGTAC", "ACG"}, 6},
        {"case and every byte kept", ">a\nacgtNn?-*\x80\xff\n", {"a"}, {"acgtNn?-*\x80\xff"}, 11},
        {"NUL is an ordinary byte", std::string(">a\nA\0C\n", 7), {"a"}, {std::string("A\0C", 3)}, 3},
        {"tab and form feed separate tokens", ">a\tAC\fGT\vTT\n", {"a"}, {"ACGTTT"}, 6},
        {"empty sequence between names", ">a\n>b\nAC\n", {"a", "b"}, {"", "AC"}, 0},
        {"byte-order mark skipped", "\xEF\xBB\xBF>a\r\nACGT\r\n", {"a"}, {"ACGT"}, 4},
        {"only one mark, only at the start", "\xEF\xBB\xBF\xEF\xBB\xBF>a\nAC\n>b\n\xEF\xBB\xBF\n",
         {"b"}, {"\xEF\xBB\xBF"}, 3},
        {"part of a mark is data", "\xEF\xBB>a\nAC\n>b\nGT\n", {"b"}, {"GT"}, 2},
        {"part of a mark, then the end", "\xEF\xBB", {}, {}, 0},
        {"mark then a name at once", "\xEF\xBB\xBF>\xEF\xBB\xBF\nA\n", {"\xEF\xBB\xBF"}, {"A"}, 1},
    };
    return cases;
}

TEST(DatasetReader, TokenizesAsTheTableSays) {
    for (const ReaderCase& c : readerCases()) {
        SCOPED_TRACE(c.what);
        const Dataset d = parseDataset(c.input, "in.fas");
        EXPECT_EQ(d.path, "in.fas");
        EXPECT_EQ(d.names, c.names);
        EXPECT_EQ(d.sequences, c.sequences);
        EXPECT_EQ(d.taxonCount, static_cast<std::int32_t>(c.names.size()));
        EXPECT_EQ(d.length, c.length);
    }
}

TEST(DatasetReader, TrimsTrailingLowerCaseXDownToFiveCharacters) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Homo_sapiensx", "Homo_sapiens"}, {"Felixx", "Felix"}, {"Rexx", "Rexx"},
        {"Xxxxxxxx", "Xxxxx"},             {"SPECIEX", "SPECIEX"}, {"abcdex", "abcde"},
        {"abcdexX", "abcdexX"},            {"", ""},
    };
    for (const auto& [name, trimmed] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(trimTrailingX(name), trimmed);
        EXPECT_EQ(parseDataset(">" + name + "\nAC\n", "f").names.at(0), trimmed);
    }
}

// Tokens and line ends split across the reader's blocks must read the same.
TEST(DatasetReader, FeedingInPiecesGivesTheSameDataset) {
    const std::string input = "\xEF\xBB\xBFtitle\r\n>alpha one\r\nAC GT\r\n>betaxxxx\nTT\rTT\n>g\nNN?\?--\x1Aignored";
    const Dataset whole = parseDataset(input, "f");
    for (std::size_t piece : {1u, 2u, 3u, 7u}) {
        SCOPED_TRACE(piece);
        DatasetParser parser("f");
        for (std::size_t i = 0; i < input.size(); i += piece)
            parser.feed(input.data() + i, std::min(piece, input.size() - i));
        const Dataset d = parser.finish();
        EXPECT_EQ(d.names, whole.names);
        EXPECT_EQ(d.sequences, whole.sequences);
    }
    EXPECT_EQ(whole.names, (std::vector<std::string>{"alpha", "betax", "g"}));
    EXPECT_EQ(whole.sequences, (std::vector<std::string>{"oneACGT", "TTTT", "NN?\?--"}));
}

// Split at name tokens only: not at a '>' inside a token, after a CR that joins it to
// the token before, or after a Ctrl-Z.
TEST(DatasetReader, ParallelParsingGivesTheSameDataset) {
    std::string input = "title >not-a-name\n";
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        input += (i % 7 == 3 ? "x>y\r>joined" : "") + std::string(i % 5 == 0 ? "\r\n>" : "\n>") + "taxon" + n +
                 (i % 3 ? " seq" : "") + "\nAC-" + n + "\r\nG>T\n\n";
    }
    const std::string withStop = input + "\x1A>after\nTT\n";
    // Records far longer than a piece: most stretches of the file hold no split at all.
    std::string longRecords;
    for (int i = 0; i < 4; ++i)
        longRecords += ">long" + std::to_string(i) + "\n" + std::string(20000 + 997 * i, "ACGT"[i]) + "x>y\n";
    for (const std::string& text : {input, withStop, longRecords, longRecords + "\x1A>after\nTT\n"}) {
        const Dataset whole = parseDataset(text, "f");
        for (unsigned threads : {2u, 3u, 8u}) {
            for (std::size_t piece : {1u, 10u, 97u, 1000u}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, pieces of " + std::to_string(piece));
                const Dataset d = parseDatasetInParallel(text, "f", threads, piece);
                EXPECT_EQ(d.names, whole.names);
                EXPECT_EQ(d.sequences, whole.sequences);
                EXPECT_EQ(d.taxonCount, whole.taxonCount);
                EXPECT_EQ(d.length, whole.length);
            }
        }
    }
    EXPECT_EQ(parseDataset(withStop, "f").names.back(), "taxon299");
}

TEST(DatasetReader, ReadsAFileLargerThanOneBlock) {
    testing::TempDir dir;
    const std::string row(3'000'000, 'A');
    const std::string path = dir.write("big.fas", ">a\n" + row + "\n>b\n" + row.substr(1) + "C\n");
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        const auto d = readDataset(path, threads);
        ASSERT_TRUE(d.ok()) << systemReason(d.error().error);
        EXPECT_EQ(d->length, 3'000'000);
        EXPECT_EQ(d->sequences.at(1).back(), 'C');
        EXPECT_EQ(d->path, path);
    }
}

TEST(DatasetReader, ReportsFilesThatCannotBeOpened) {
    testing::TempDir dir;
    struct Case {
        const char* what;
        std::string path;
    };
    for (const Case& c : {Case{"missing", dir.file("nothing.fas")}, Case{"folder", dir.path().string()},
                          Case{"empty path", ""}}) {
        SCOPED_TRACE(c.what);
        const auto read = readDataset(c.path);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().kind, ReadFailure::Kind::CannotOpen);
        EXPECT_NE(read.error().error.code, 0);
    }
}

TEST(DatasetReader, LongestNameSetsTheWidth) {
    EXPECT_EQ(longestNameLength({}), 0u);
    EXPECT_EQ(longestNameLength({"Homo", "Gorilla", "Pan", ""}), 7u);
}

}  // namespace
}  // namespace trevask
