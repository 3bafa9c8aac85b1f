// The dataset reader: tokens, names, the trailing-x trim, line ends and files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "input/dataset.h"
#include "support/files.h"

namespace trevask {
namespace {

// Runs FASTA text through the reader by four routes, as a whole, in pieces, split over threads and
// from a file on disk, and compares the datasets that come out. Tables pair inputs with the names,
// sequences and side lists expected, which fixes the rules; the thread test then takes
// parseDataset on the whole text as its reference. A DatasetParser gets its bytes by feed calls in
// file order and hands over the dataset at finish, so cutting the input at many places tests what
// it must remember between two calls.
struct ReaderCase {
    const char* what;
    std::string input;
    std::vector<std::string> names;
    std::vector<std::string> sequences;
    std::int64_t length;
};

const std::vector<ReaderCase>& readerCases() {
    // A token that begins with > starts a taxon, and what comes before the first one is dropped. A
    // second byte-order mark, or part of one, sticks to the >a behind it, so that token is no name
    // and b becomes the first taxon. The length is that of the first sequence, even an empty one.
    // The NUL row gives its sizes by hand, because a std::string made from a bare literal would
    // stop at the NUL.
    static const std::vector<ReaderCase> cases = {
        {"empty file", "", {}, {}, 0},
        {"white space only", " \t\n\v\f\r\n", {}, {}, 0},
        {"no name token", "ACGT ACGT\nTTTT\n", {}, {}, 0},
        {"title line ignored", "some title line\n>a\nACGT\n", {"a"}, {"ACGT"}, 4},
        {"a description after the name", ">Homo sapiens\nACGT\n", {"Homo"}, {"ACGT"}, 4},
        {"DNA words after the name begin the sequence", ">Alpha ACGT\nAC\n", {"Alpha"}, {"ACGTAC"}, 6},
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
    // An x goes only while more than five characters remain: Xxxxxxxx loses three of its eight,
    // and Rexx, with four, keeps both. An upper-case X at the end stops the trim at once.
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
    const std::string input = "\xEF\xBB\xBFtitle\r\n>alpha one\r\nAC GT\r\n>betaxxxx\nTT\rTT\n>g NN\n?\?--\x1Aignored";
    const Dataset whole = parseDataset(input, "f");
    for (std::size_t piece : {1u, 2u, 3u, 7u}) {
        SCOPED_TRACE(piece);
        DatasetParser parser("f");
        // Pieces behind the Ctrl-Z are fed as well, and the parser has to ignore them.
        for (std::size_t i = 0; i < input.size(); i += piece)
            parser.feed(input.data() + i, std::min(piece, input.size() - i));
        const Dataset d = parser.finish();
        EXPECT_EQ(d.names, whole.names);
        EXPECT_EQ(d.sequences, whole.sequences);
    }
    // The loop shows only that whole and pieces agree; this fixes the result itself. The word
    // "one" cannot be DNA and stays out of the sequence, while NN after g begins it.
    EXPECT_EQ(whole.names, (std::vector<std::string>{"alpha", "betax", "g"}));
    EXPECT_EQ(whole.sequences, (std::vector<std::string>{"ACGT", "TTTT", "NN?\?--"}));
}

struct NameLineCase {
    const char* what;
    std::string input;
    FastaNaming naming;
    std::vector<std::string> names;
    std::vector<std::string> sequences;
    // Indexes of the taxa whose sequence began on the name line.
    std::vector<std::size_t> sequenceOnNameLine;
    // Taxon index with the words after the name that were not taken as sequence.
    std::vector<std::pair<std::size_t, std::string>> descriptions;
    // Taxon index with the name as it stood before the trim; a name the trim leaves alone has no
    // entry.
    std::vector<std::pair<std::size_t, std::string>> trimmed;
};

// The first flag makes the whole line the name, the second turns the trim off, and the data type
// decides which letters let a word count as sequence.
constexpr FastaNaming Words{};
constexpr FastaNaming Lines{true, false};
constexpr FastaNaming Kept{false, true};
constexpr FastaNaming Protein{false, false, DataType::Protein};

// The words after a name on its line: sequence when every one could be DNA, else a
// description; or, by choice, part of the name. Only a line feed ends the line.
TEST(DatasetReader, NameLinesAsTheTableSays) {
    // The words on a name line are judged together: len=4 cannot be DNA, so the ACGT and AC around
    // it go to the description too, while b and c are both ambiguity codes and become the sequence
    // bc. With whole lines, a run of blanks turns into one _ and the trim sees the joined name, so
    // "Felixx yx" loses just its last x. The literal is split after \x1A because A and C are hex
    // digits and would be read into the escape.
    const std::vector<NameLineCase> cases = {
        {"pipeline tag", ">uce-1732_Genus_species |uce-1732\nAC-T\n", Words, {"uce-1732_Genus_species"}, {"AC-T"},
         {}, {{0, "|uce-1732"}}, {}},
        {"binomials keep their first word", ">Morelia spilota\nAC\n>Morelia bredli\nGT\n", Words,
         {"Morelia", "Morelia"}, {"AC", "GT"}, {}, {{0, "spilota"}, {1, "bredli"}}, {}},
        {"one word no DNA holds makes all a description", ">a ACGT len=4 AC\nTT\n", Words, {"a"}, {"TT"}, {},
         {{0, "ACGT len=4 AC"}}, {}},
        {"DNA letters of either case, gap and missing", ">a acgtRYKMSWBDHVNu-?\nA\n", Words, {"a"},
         {"acgtRYKMSWBDHVNu-?A"}, {0}, {}, {}},
        {"X is DNA, E is not", ">a AXA\nAC\n>b AEA\nAC\n", Words, {"a", "b"}, {"AXAAC", "AC"}, {0}, {{1, "AEA"}}, {}},
        {"protein words", ">a MKV* q-?\nAC\n>b MKV len=4\nAC\n", Protein, {"a", "b"}, {"MKV*q-?AC", "AC"}, {0},
         {{1, "MKV len=4"}}, {}},
        {"blanks at the line end are no words", ">a \t \nAC\n", Words, {"a"}, {"AC"}, {}, {}, {}},
        {"CR LF ends the line, a CR joins a word", ">a de\rsc\r\nAC\r\n", Words, {"a"}, {"AC"}, {}, {{0, "desc"}}, {}},
        {"vertical tab and form feed do not end it", ">a AC\vGT\fTT\nAA\n", Words, {"a"}, {"ACGTTTAA"}, {0}, {}, {}},
        {"a name token on the line starts a taxon", ">a desc >b AC\nGT\n", Words, {"a", "b"}, {"", "ACGT"}, {1},
         {{0, "desc"}}, {}},
        {"a '>' inside a word is part of it", ">a x>y\nAC\n", Words, {"a"}, {"AC"}, {}, {{0, "x>y"}}, {}},
        {"the end of the data ends the line", ">a b c", Words, {"a"}, {"bc"}, {0}, {}, {}},
        {"a Ctrl-Z ends it", ">a desc\x1A" "AC\n", Words, {"a"}, {""}, {}, {{0, "desc"}}, {}},
        {"the trim takes the first word", ">Duberria_lutrix description\nAC\n>Felixx\nGT\n", Words,
         {"Duberria_lutri", "Felix"}, {"AC", "GT"}, {}, {{0, "description"}},
         {{0, "Duberria_lutrix"}, {1, "Felixx"}}},
        {"names kept as written", ">Duberria_lutrix\nAC\n", Kept, {"Duberria_lutrix"}, {"AC"}, {}, {}, {}},
        {"whole lines, blanks as _", ">Morelia  spilota\tQLD \nAC\n>b\nGT\n", Lines, {"Morelia_spilota_QLD", "b"},
         {"AC", "GT"}, {}, {}, {}},
        {"whole lines take DNA words too", ">Alpha ACGT\nAC\n", Lines, {"Alpha_ACGT"}, {"AC"}, {}, {}, {}},
        {"whole lines after an empty name", "> a b\nAC\n", Lines, {"a_b"}, {"AC"}, {}, {}, {}},
        {"whole lines are trimmed as a whole", ">Rana temporariax\nAC\n>Felixx yx\nGT\n", Lines,
         {"Rana_temporaria", "Felixx_y"}, {"AC", "GT"}, {}, {}, {{0, "Rana_temporariax"}, {1, "Felixx_yx"}}},
    };
    for (const NameLineCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Dataset d = parseDataset(c.input, "f", c.naming);
        EXPECT_EQ(d.names, c.names);
        EXPECT_EQ(d.sequences, c.sequences);
        EXPECT_EQ(d.sequenceOnNameLine, c.sequenceOnNameLine);
        EXPECT_EQ(d.descriptions, c.descriptions);
        EXPECT_EQ(d.trimmedNames, c.trimmed);
        // Whether the words are sequence is settled only where the line ends, so the parser must
        // carry them from one feed to the next.
        for (std::size_t piece : {1u, 3u}) {  // fed in pieces, the same
            DatasetParser parser("f", 0, c.naming);
            for (std::size_t i = 0; i < c.input.size(); i += piece)
                parser.feed(c.input.data() + i, std::min(piece, c.input.size() - i));
            const Dataset fed = parser.finish();
            EXPECT_EQ(fed.names, c.names);
            EXPECT_EQ(fed.sequences, c.sequences);
            EXPECT_EQ(fed.descriptions, c.descriptions);
        }
    }
}

// Lines that end in a CR alone run together, as the reader drops every CR; a name that
// runs on over such a CR tells of them, however the data are fed.
TEST(DatasetReader, TellsOfLinesThatEndInACarriageReturnAlone) {
    // A CR counts when text goes on after it on the name line. In the first case the whole input
    // is one name token; in ">a\r" nothing follows the CR, and in CR LF the line feed ends the
    // line.
    const std::vector<std::pair<std::string, bool>> cases = {
        {">a\rACGT\r>b\rACGA\r", true},
        {">a desc\rAC\r>b desc\rGT\r", true},
        {">a\r\nACGT\r\n>b\r\nACGA\r\n", false},
        {">a\nAC\rGT\n>b\nACGT\n", false},  // a CR inside a sequence joins its halves, as written
        {">a\r", false},
        {"", false},
    };
    for (const auto& [input, joined] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(parseDataset(input, "f").crLineEnds, joined);
        // With pieces of 1, the CR comes in one feed and the byte that shows what it meant in the
        // next.
        for (std::size_t piece : {1u, 2u, 3u}) {
            DatasetParser parser("f");
            for (std::size_t i = 0; i < input.size(); i += piece)
                parser.feed(input.data() + i, std::min(piece, input.size() - i));
            EXPECT_EQ(parser.finish().crLineEnds, joined) << "pieces of " << piece;
        }
    }
}

// Split at name tokens only: not at a '>' inside a token, after a CR that joins it to
// the token before, or after a Ctrl-Z.
TEST(DatasetReader, ParallelParsingGivesTheSameDataset) {
    std::string input = "title >not-a-name\n";
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        // For i = 9 this adds "\n>taxon9xxx  AC\nAC-9\r\nG>T\n\n", a name to trim with sequence on
        // its line. When i % 7 is 3, the CR glues >joined to x>y, so a split at that > would
        // invent a taxon.
        input += (i % 7 == 3 ? "x>y\r>joined" : "") + std::string(i % 5 == 0 ? "\r\n>" : "\n>") + "taxon" + n +
                 (i % 3 ? " seq" : "") + (i % 4 == 1 ? "xxx  AC" : "") + "\nAC-" + n + "\r\nG>T\n\n";
    }
    const std::string withStop = input + "\x1A>after\nTT\n";
    // Records far longer than a piece: most stretches of the file hold no split at all.
    std::string longRecords;
    for (int i = 0; i < 4; ++i)
        longRecords += ">long" + std::to_string(i) + "\n" + std::string(20000 + 997 * i, "ACGT"[i]) + "x>y\n";
    // A split at the >after behind the Ctrl-Z would bring in a taxon that the parse of the whole
    // text leaves out.
    for (const std::string& text : {input, withStop, longRecords, longRecords + "\x1A>after\nTT\n"}) {
      for (const FastaNaming naming : {FastaNaming{}, FastaNaming{true, false}}) {
        const Dataset whole = parseDataset(text, "f", naming);
        for (unsigned threads : {2u, 3u, 8u}) {
            for (std::size_t piece : {1u, 10u, 97u, 1000u}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, pieces of " + std::to_string(piece));
                const Dataset d = parseDatasetInParallel(text, "f", threads, piece, naming);
                EXPECT_EQ(d.names, whole.names);
                EXPECT_EQ(d.sequences, whole.sequences);
                EXPECT_EQ(d.taxonCount, whole.taxonCount);
                EXPECT_EQ(d.length, whole.length);
                EXPECT_EQ(d.sequenceOnNameLine, whole.sequenceOnNameLine);
                EXPECT_EQ(d.descriptions, whole.descriptions);
                EXPECT_EQ(d.trimmedNames, whole.trimmedNames);
                EXPECT_EQ(d.crLineEnds, whole.crLineEnds);
            }
        }
      }
    }
    // The comparisons would also hold if both ways read past the Ctrl-Z, so this pins the last
    // taxon to the one before it.
    EXPECT_EQ(parseDataset(withStop, "f").names.back(), "taxon299");
}

// The bytes that matter to the tokenizer, placed inside a long token at every offset
// across the blocks it looks at (16 and 64 bytes) and at every distance from the end of
// the data, in a sequence and in a name, read whole and fed in pieces.
struct InsideToken {
    const char* what;
    std::string bytes;
    // Splits ends the token within the same record, Joins leaves no trace, Ends stops the data,
    // Kept leaves the bytes in the token less any CR, and StartsName opens a taxon c.
    enum Effect { Splits, Joins, Ends, Kept, StartsName } effect;
};

struct Expected {
    std::vector<std::string> names, sequences;
};

// What ">a\n" head bytes tail "\n>b\nAC\n" reads as, or with `inName`, ">" head bytes tail "\nAC\n".
Expected expectedFor(const InsideToken& k, bool inName, const std::string& head, const std::string& tail) {
    using E = InsideToken::Effect;
    std::string kept = k.bytes;
    // The reader drops CRs, so "\r>" is expected back as a plain >.
    std::erase(kept, '\r');
    if (!inName) {
        // Tokens of a sequence are concatenated, so splitting and joining give the same text here,
        // unlike in a name.
        switch (k.effect) {
            case E::Splits:
            case E::Joins: return {{"a", "b"}, {head + tail, "AC"}};
            case E::Ends: return {{"a"}, {head}};
            case E::Kept: return {{"a", "b"}, {head + kept + tail, "AC"}};
            case E::StartsName: return {{"a", "c", "b"}, {head, tail, "AC"}};
        }
    }
    // A split ends the name, and the tail becomes sequence whether it follows a blank on the name
    // line or a line feed. This relies on a tail of DNA letters; other words on the name line
    // would become a description.
    switch (k.effect) {
        case E::Splits: return {{head}, {tail + "AC"}};
        case E::Joins: return {{head + tail}, {"AC"}};
        case E::Ends: return {{head}, {""}};
        case E::Kept: return {{head + kept + tail}, {"AC"}};
        case E::StartsName: return {{head, "c"}, {"", tail + "AC"}};
    }
    return {};
}

// Stops at the first feed that returns false and keeps what was read so far. A piece of 0 would
// keep the loop from moving on.
Dataset feedInPieces(const std::string& input, std::size_t piece) {
    DatasetParser parser("f");
    for (std::size_t at = 0; at < input.size(); at += piece)
        if (!parser.feed(input.data() + at, std::min(piece, input.size() - at))) break;
    return parser.finish();
}

TEST(DatasetReader, BytesInsideLongTokensReadTheSameAtEveryOffset) {
    using E = InsideToken::Effect;
    // 0x1F and 0x21 lie on either side of the blank, and 0xA0 is a blank with its top bit set, so
    // a comparison that is off by one or ignores that bit shows up. NUL is built by count, since a
    // std::string from the literal "\0" would be empty.
    const std::vector<InsideToken> kinds = {
        {"line feed", "\n", E::Splits},     {"blank", " ", E::Splits},
        {"tab", "\t", E::Splits},           {"vertical tab", "\v", E::Splits},
        {"form feed", "\f", E::Splits},     {"CR LF", "\r\n", E::Splits},
        {"blank, CR, LF", " \r\n", E::Splits}, {"CR", "\r", E::Joins},
        {"two CRs", "\r\r", E::Joins},      {"Ctrl-Z", "\x1A", E::Ends},
        {"NUL", std::string(1, '\0'), E::Kept}, {"0x01", "\x01", E::Kept},
        {"0x1F", "\x1F", E::Kept},          {"'!' (0x21)", "!", E::Kept},
        {"'>'", ">", E::Kept},               {"DEL", "\x7F", E::Kept},
        {"0x80", "\x80", E::Kept},          {"0xA0", "\xA0", E::Kept},
        {"0xFF", "\xFF", E::Kept},
        {"CR then '>'", "\r>", E::Kept},  // a CR joins: the '>' is inside the token
        {"a name line", "\n>c\n", E::StartsName},
    };
    // Head and tail run through the letters in opposite order, so a lost or moved byte changes the
    // text. No name ends in x, so the trim leaves them alone.
    auto bases = [](std::size_t n, const char* letters) {
        std::string s(n, ' ');
        for (std::size_t i = 0; i < n; ++i) s[i] = letters[i % 4];
        return s;
    };
    for (const InsideToken& k : kinds) {
        for (bool inName : {false, true}) {
            // Starts at 1, because after an empty head a > would begin the token and open a taxon.
            // Going up to 140 passes two blocks of 64 bytes.
            for (std::size_t headSize = 1; headSize <= 140; ++headSize) {
                for (std::size_t tailSize : {0u, 1u, 15u, 16u, 17u, 47u, 63u, 64u, 65u, 130u}) {
                    const std::string head = bases(headSize, "ACGT"), tail = bases(tailSize, "TGCA");
                    const std::string input = inName ? ">" + head + k.bytes + tail + "\nAC\n"
                                                     : ">a\n" + head + k.bytes + tail + "\n>b\nAC\n";
                    const Expected want = expectedFor(k, inName, head, tail);
                    // 7 shares no factor with 64, so its cuts fall at shifting places within the
                    // blocks.
                    for (std::size_t piece : {input.size(), std::size_t{7}, std::size_t{64}}) {
                        SCOPED_TRACE(std::string(k.what) + (inName ? " in a name" : " in a sequence") + ", after " +
                                     std::to_string(headSize) + " bytes, " + std::to_string(tailSize) +
                                     " after it, " + (piece == input.size() ? "whole" : "in pieces of " + std::to_string(piece)));
                        const Dataset d = feedInPieces(input, piece);
                        EXPECT_EQ(d.names, want.names);
                        EXPECT_EQ(d.sequences, want.sequences);
                        if (HasFailure()) return;  // one case tells the fault; thousands would hide it
                    }
                }
            }
        }
    }
}

TEST(DatasetReader, ReadsAFileLargerThanOneBlock) {
    testing::TempDir dir;
    // The file has 3 + 3,000,000 + 4 + 2,999,999 + 2 = 6,000,008 bytes. The second row gives up
    // one A for a final C, which shows that reading went on to the end.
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
    // On POSIX systems a folder can often be opened for reading and fails only when read, yet it
    // has to be reported as CannotOpen too.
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
    // No names at all give 0; in the second list Gorilla, with 7 letters, sets the width and the
    // empty name does not matter.
    EXPECT_EQ(longestNameLength({}), 0u);
    EXPECT_EQ(longestNameLength({"Homo", "Gorilla", "Pan", ""}), 7u);
}

}  // namespace
}  // namespace trevask
