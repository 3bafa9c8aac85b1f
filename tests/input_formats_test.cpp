// Format detection and the NEXUS, PHYLIP and Clustal readers: each fixture reads as
// its FASTA twin, the NEXUS features come through, and bad input is refused clearly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "input/format.h"
#include "support/files.h"
#include "support/refusals.h"

namespace trevask {
namespace {

// Detect as the expected value stands for input in which no format is recognised, so these rows
// also pin what must not be taken for a format.
TEST(FormatDetection, TellsTheFormatFromTheContent) {
    struct Row {
        const char* what;
        std::string bytes;
        InputFormat expected;
    };
    // The rows fix which sign wins when several are present. A '>' that starts a token outranks
    // both a Clustal title and a pair of numbers, so "12 300", a blank line and ">a" is FASTA.
    // #NEXUS as the first word outside comments outranks a '>', so "#NEXUS" followed by "[ >a ]"
    // stays NEXUS. In "[note]" followed by ">a", the bracket alone does not make NEXUS, since no
    // #NEXUS comes after it.
    const std::vector<Row> rows = {
        {"NEXUS", "#NEXUS\nbegin data;", InputFormat::Nexus},
        {"NEXUS after a byte-order mark and blank lines", "\xEF\xBB\xBF \n\n  #nexus\n", InputFormat::Nexus},
        {"NEXUS that holds a '>' token", "#NEXUS\n[ >a ]\n", InputFormat::Nexus},
        {"NEXUS after a comment", "[ written by a program ]\n#NEXUS\nbegin data;", InputFormat::Nexus},
        {"NEXUS after nested comments over lines", "\xEF\xBB\xBF[a [b]\n >c\n]  [d]#NEXUS\n", InputFormat::Nexus},
        {"FASTA after a comment-like title", "[note]\n>a\nACGT\n", InputFormat::Fasta},
        {"FASTA", ">a\nACGT\n", InputFormat::Fasta},
        {"FASTA after a byte-order mark", "\xEF\xBB\xBF>a\nACGT\n", InputFormat::Fasta},
        {"FASTA with a Clustal title", "CLUSTAL W (1.83) multiple alignment\n>a\nACGT\n", InputFormat::Fasta},
        {"FASTA with a PHYLIP-like title", "12 300\n\n>a\nACGT\n", InputFormat::Fasta},
        {"FASTA whose first name comes late", "3 4\na ACGT\nb ACGT\n>c\n", InputFormat::Fasta},
        {"PHYLIP", "3 4\na ACGT\n", InputFormat::Phylip},
        {"PHYLIP after blank lines, CR LF", "\r\n  \r\n 3   4 \r\na ACGT\r\n", InputFormat::Phylip},
        {"Clustal", "CLUSTAL W (1.83) multiple sequence alignment\n\na ACGT\n", InputFormat::Clustal},
        {"Clustal of MUSCLE", "MUSCLE (3.8) multiple sequence alignment\n\na ACGT\n", InputFormat::Clustal},
        {"FASTA with a MUSCLE title", "MUSCLE (3.8)\n>a\nACGT\n", InputFormat::Fasta},
        {"three numbers are no PHYLIP header", "3 4 5\na ACGT\n", InputFormat::Detect},
        {"a '>' inside a token is no name", "ACGT x>y\n", InputFormat::Detect},
        {"a '>' after a lone CR joins the token before", "ACGT\r>y\n", InputFormat::Detect},
        {"a '>' after a Ctrl-Z is not read", "ACGT\n\x1A>y\n", InputFormat::Detect},
        {"empty", "", InputFormat::Detect},
    };
    // A failed expectation here does not stop the loop, so one run shows all the rows that
    // disagree; the trace names the row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(detectFormat(row.bytes), row.expected);
        // Fed a byte at a time, the same answer.
        FormatSniffer sniffer;
        // One-byte pieces split the byte-order mark, the comments and the #NEXUS word across
        // calls, so the sniffer has to carry its state from one feed to the next. The view points
        // at the loop variable and is dead after the iteration, so the sniffer may not keep it.
        for (const char c : row.bytes) sniffer.feed(std::string_view(&c, 1));
        // The answer is asked for after the last byte. For the empty row feed is never called, and
        // the fresh sniffer itself must answer Detect.
        EXPECT_EQ(sniffer.result(), row.expected);
    }
}

// A forced name is matched whole, and capitals are accepted. An unknown name gives no value rather
// than Detect, so a caller can tell a mistyped format from a request to detect one.
TEST(FormatDetection, NamesOfTheForcedFormats) {
    EXPECT_EQ(formatFromName("fasta"), InputFormat::Fasta);
    EXPECT_EQ(formatFromName("NEXUS"), InputFormat::Nexus);
    EXPECT_EQ(formatFromName("phylip"), InputFormat::Phylip);
    EXPECT_EQ(formatFromName("clustal"), InputFormat::Clustal);
    // A prefix of a known name does not match: "fast" is one letter short of "fasta".
    EXPECT_EQ(formatFromName("fast"), std::nullopt);
    EXPECT_EQ(formatFromName("nexml"), std::nullopt);
}

// Parses bytes that the caller expects to be good. The check is EXPECT rather than ASSERT because
// a gtest ASSERT can't be used in a function that returns a value; on failure the caller gets an
// empty Dataset, and its own comparisons fail as well.
Dataset parsed(const std::string& bytes, InputFormat format = InputFormat::Detect) {
    auto file = parseInput(bytes, "in.aln", format);
    // The error is read just in the failing branch, as a result that holds a file has none to
    // show.
    EXPECT_TRUE(file.ok()) << (file ? "" : testing::failureText(file.error()));
    return file ? file->dataset : Dataset{};
}

// The FASTA twin of every fixture below.
const std::string Twin = ">Homo_sapiens\nACGT-ACG?T\n>Pan\nACGTNAC--T\n>Gorilla\nRCGTAACG-T\n";

TEST(AlignmentReaders, EachFormatReadsAsItsFastaTwin) {
    // The reference comes from the FASTA parser called directly, without detection, so that a
    // fault in the sniffer can't change both sides of the comparison.
    const Dataset twin = parseDataset(Twin, "in.aln");
    // The shapes differ in how a row's end is found. The sequential file over several lines needs
    // the count of 10 to know that "ACG?T" continues Homo_sapiens. The strict file has no blank
    // between "Homo_sapie" and its cells, so the name has to be cut at ten characters. The
    // lower-case NEXUS row must come out in capitals, and the line of stars under the Clustal rows
    // must not become a taxon.
    const std::vector<std::pair<const char*, std::string>> rows = {
        {"NEXUS DATA block", "#NEXUS\nbegin data;\n dimensions ntax=3 nchar=10;\n format datatype=dna gap=- missing=?;\n"
                             " matrix\n Homo_sapiens ACGT-ACG?T\n Pan ACGTNAC--T\n Gorilla RCGTAACG-T\n ;\nend;\n"},
        {"NEXUS TAXA and CHARACTERS blocks",
         "#NEXUS\nBEGIN TAXA; DIMENSIONS NTAX=3; TAXLABELS Homo_sapiens Pan Gorilla; END;\n"
         "BEGIN CHARACTERS; DIMENSIONS NCHAR=10; FORMAT DATATYPE=NUCLEOTIDE GAP=-;\n"
         "MATRIX\nHomo_sapiens acgt-acg?t\nPan ACGTNAC--T\nGorilla RCGTAACG-T\n;\nEND;\n"},
        {"sequential relaxed PHYLIP", "3 10\nHomo_sapiens ACGT-ACG?T\nPan ACGTNAC--T\nGorilla RCGTAACG-T\n"},
        {"sequential PHYLIP, sequences over several lines",
         "3 10\nHomo_sapiens ACGT-\nACG?T\nPan ACGTN\nAC--T\nGorilla RCGTA ACG-T\n"},
        {"interleaved relaxed PHYLIP", " 3 10\nHomo_sapiens ACGT-\nPan ACGTN\nGorilla RCGTA\n\nACG?T\nAC--T\nACG-T\n"},
        {"strict PHYLIP, ten-character names",
         "3 10\nHomo_sapieACGT-ACG?T\nPan       ACGTNAC--T\nGorilla   RCGTAACG-T\n"},
        {"Clustal", "CLUSTAL W (1.83) multiple sequence alignment\n\n\nHomo_sapiens ACGT-A\nPan          ACGTNA\n"
                    "Gorilla      RCGTAA\n             **** *\n\nHomo_sapiens CG?T\nPan          C--T\n"
                    "Gorilla      CG-T\n"},
    };
    for (const auto& [what, bytes] : rows) {
        SCOPED_TRACE(what);
        // No format is passed, so each fixture goes through detection before its reader; a wrong
        // guess shows here as a parse failure or as other sequences.
        const Dataset d = parsed(bytes);
        EXPECT_EQ(d.sequences, twin.sequences);
        EXPECT_EQ(d.taxonCount, 3);
        EXPECT_EQ(d.length, 10);
        EXPECT_EQ(d.path, "in.aln");
        // The label decides what is expected: a row with "strict" in its text must give names cut
        // to ten characters. Rewording a label can therefore change what its row checks.
        if (std::string(what).find("strict") == std::string::npos) {
            EXPECT_EQ(d.names, twin.names);
        } else {
            // Homo_sapiens has 12 characters and loses its last two, while the blanks that pad Pan
            // and Gorilla to ten are dropped from the names.
            EXPECT_EQ(d.names, (std::vector<std::string>{"Homo_sapie", "Pan", "Gorilla"}));
        }
    }
}

// MUSCLE writes the Clustal layout under a title of its own.
TEST(AlignmentReaders, ClustalFilesOfMuscleAreRead) {
    // The last line starts with blanks and holds stars, so it is the conservation line and adds no
    // third taxon.
    const Dataset d = parsed("MUSCLE (3.8) multiple sequence alignment\n\n\na AC-T\nb ACGT\n     ** *\n");
    EXPECT_EQ(d.names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(d.sequences, (std::vector<std::string>{"AC-T", "ACGT"}));
}

// Every aligner's Clustal title, also after a byte-order mark; X is X, as in FASTA.
TEST(AlignmentReaders, ClustalFilesOfEveryAlignerAreRead) {
    // The body starts with two line ends: the first closes the title, the second leaves a blank
    // line. The small x in row b must come out as X, and the conservation line ends in a blank,
    // which must not matter either.
    const std::string body = "\n\na  AC-TX\nb  ACGTx\n   ** * \n";
    // The byte-order mark is a string literal of its own because a hex escape takes in all the hex
    // digits that follow it: written in one piece, the C of CLUSTAL would become part of the \xBF
    // escape.
    for (const std::string title :
         {"CLUSTAL W (1.83) multiple sequence alignment", "CLUSTAL O(1.2.4) multiple sequence alignment",
          "CLUSTAL format alignment by MAFFT (v7.490)", "CLUSTAL FORMAT for T-COFFEE Version_13.45",
          "MUSCLE (3.8) multiple sequence alignment", "PROBCONS version 1.12 multiple sequence alignment",
          "MSAPROBS version 0.9.7 multiple sequence alignment", "Kalign (2.0) alignment in ClustalW format", "\xEF\xBB\xBF" "CLUSTAL W (1.83) multiple sequence alignment",
          "\xEF\xBB\xBF" "Kalign (2.0) alignment in ClustalW format"}) {
        SCOPED_TRACE(title);
        // parsed() detects the format too, but this line tells a title that is not recognised from
        // a body that is misread.
        EXPECT_EQ(detectFormat(title + body), InputFormat::Clustal);
        const Dataset d = parsed(title + body);
        EXPECT_EQ(d.names, (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(d.sequences, (std::vector<std::string>{"AC-TX", "ACGTX"}));
    }
    // These are near misses. Kalign needs its mention of the ClustalW format, and MUSCLES and
    // MSAPROBSX carry one letter more than the title word, so a comparison by prefix would wrongly
    // accept them. The check says just that the answer is not Clustal, not which other answer it
    // is.
    for (const std::string other : {"Kalign (2.0) alignment", "MUSCLES (3.8)", "MSAPROBSX 0.9", "CLUSTERS of genes"}) {
        SCOPED_TRACE(other);
        EXPECT_NE(detectFormat(other + body), InputFormat::Clustal);
    }
}

// A Clustal line ends in LF, CR LF or a CR alone; each gives the same rows and lines.
TEST(AlignmentReaders, ClustalLinesEndAsAnyProgramEndsThem) {
    const std::string lf = "CLUSTAL W (1.83) multiple sequence alignment\n\n\na  AC-T\nb  ACGT\n   ** *\n\na  GG\nb  G-\n";
    // Rewrites the text with another line end and leaves all other characters as they are. The
    // one-character string gives both arms of the conditional the same type.
    const auto with = [&](const std::string& end) {
        std::string text;
        for (const char c : lf) text += c == '\n' ? end : std::string(1, c);
        return text;
    };
    for (const std::string end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(::testing::PrintToString(end));
        EXPECT_EQ(detectFormat(with(end)), InputFormat::Clustal);
        const Dataset d = parsed(with(end));
        EXPECT_EQ(d.names, (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(d.sequences, (std::vector<std::string>{"AC-TGG", "ACGTG-"}));
        const auto refused = parseInput(with(end) + "c  GG" + end, "in.aln", InputFormat::Clustal);
        ASSERT_FALSE(refused);
        EXPECT_NE(testing::failureText(refused.error()).find("in.aln: line 10:"), std::string::npos)
            << testing::failureText(refused.error());
    }
}

// U stays U and is not turned into T. PHYLIP and Clustal carry no data type in the file, so their
// readers must accept U unasked, while the NEXUS file declares datatype=rna.
TEST(AlignmentReaders, RnaIsReadWithItsU) {
    EXPECT_EQ(parsed("2 5\na ACGU-\nb AC-UU\n").sequences, (std::vector<std::string>{"ACGU-", "AC-UU"}));
    EXPECT_EQ(parsed("CLUSTAL W\n\na ACGU-\nb AC-UU\n").sequences, (std::vector<std::string>{"ACGU-", "AC-UU"}));
    // Both rows stand on one line, so nchar=5 is what ends row a before the name b.
    EXPECT_EQ(parsed("#NEXUS\nbegin data; dimensions ntax=2 nchar=5; format datatype=rna gap=-;\n"
                     "matrix a ACGU- b AC-UU;\nend;\n")
                  .sequences,
              (std::vector<std::string>{"ACGU-", "AC-UU"}));
}

TEST(AlignmentReaders, NexusMatchcharCommentsQuotedNamesAndCustomSymbols) {
    // The FORMAT command replaces the usual symbols: here X is the missing symbol and '~' the gap.
    // X therefore turns into '?', whereas a Clustal X, which nothing declares as missing, stays X.
    const std::string nexus =
        "#NEXUS\n[ a comment before the blocks ]\n"
        "BEGIN TAXA;\n  DIMENSIONS NTAX=3;\n"
        "  TAXLABELS Homo_sapiens 'Pan troglodytes' [a comment in a command] Gorilla;\nEND;\n"
        "BEGIN CHARACTERS;\n  DIMENSIONS NCHAR=12;\n"
        "  FORMAT DATATYPE=DNA GAP=~ MISSING=X MATCHCHAR=. INTERLEAVE;\n  MATRIX\n"
        "  Homo_sapiens      ACGTAC\n  'Pan troglodytes' ..~~..\n  Gorilla           .X.T(CT)N [comment]\n\n"
        "  Homo_sapiens      GGCC~~\n  'Pan troglodytes' ....AA\n  Gorilla           X...~~\n  ;\nEND;\n";
    // Gorilla's first block ".X.T(CT)N" is read against the first taxon's ACGTAC: the dots give A
    // and G, X gives '?', T stays, (CT) gives Y and N stays, so A?GTYN. In the second block the
    // dots refer to the same columns of GGCC~~, so "X...~~" gives ?GCC--.
    const Dataset d = parsed(nexus);
    // Underscores stay underscores; a quoted blank becomes one, so the name stays one token.
    EXPECT_EQ(d.names, (std::vector<std::string>{"Homo_sapiens", "Pan_troglodytes", "Gorilla"}));
    // The gap symbol is written as '-', the missing symbol as '?', matches as the first
    // taxon's state, a polymorphism as its IUPAC letter.
    EXPECT_EQ(d.sequences, (std::vector<std::string>{"ACGTACGGCC--", "AC--ACGGCCAA", "A?GTYN?GCC--"}));
}

// Forcing a format skips the detection, for better or worse. The first input has no '>', so the
// FASTA reader finds no taxon and still succeeds. The second would be detected as FASTA because of
// its '>' tokens, but as PHYLIP the '>' is part of the name.
TEST(AlignmentReaders, ForcedFormatOverridesTheContent) {
    // A FASTA file forced as FASTA reads as before, even without a name.
    EXPECT_EQ(parsed("3 4\na ACGT\n", InputFormat::Fasta).taxonCount, 0);
    // A PHYLIP title before FASTA names, forced as PHYLIP, goes to the PHYLIP reader.
    EXPECT_EQ(parsed("2 4\n>a ACGT\n>b ACGT\n", InputFormat::Phylip).names,
              (std::vector<std::string>{">a", ">b"}));
    // FASTA forced as NEXUS is refused by NCL.
    const auto file = parseInput(">a\nACGT\n", "in.aln", InputFormat::Nexus);
    ASSERT_FALSE(file);
    // Malformed tells bad content from a path that can't be opened, which is reported as
    // CannotOpen.
    EXPECT_EQ(file.error().kind, ReadFailure::Kind::Malformed);
    EXPECT_NE(testing::failureText(file.error()).find("in.aln holds no DATA or CHARACTERS block"), std::string::npos) << testing::failureText(file.error());
}

// These inputs go through detection, so a row must look enough like its format to reach the reader
// that is meant to refuse it.
TEST(AlignmentReaders, RefusesWithTheFileTheLineAndWhatWasFound) {
    struct Row {
        const char* what;
        std::string bytes;
        // Parts of the message that must all occur, in any order. The rest of the wording, some of
        // which comes from NCL, is left free.
        std::vector<std::string> says;
    };
    const std::vector<Row> rows = {
        {"protein data", "#NEXUS\nbegin data; dimensions ntax=2 nchar=3; format datatype=protein;\nmatrix a ACD b EFG;\nend;\n",
         {"in.aln holds protein data", "only DNA, RNA or nucleotide"}},
        {"standard data", "#NEXUS\nbegin data; dimensions ntax=2 nchar=3; format datatype=standard;\nmatrix a 010 b 110;\nend;\n",
         {"standard (morphological) data"}},
        {"two character blocks",
         "#NEXUS\nbegin taxa; dimensions ntax=2; taxlabels a b; end;\n"
         "begin characters; dimensions nchar=2; format datatype=dna; matrix a AC b GT; end;\n"
         "begin characters; dimensions nchar=2; format datatype=dna; matrix a AC b GT; end;\n",
         {"holds 2 character blocks"}},
        {"no character block", "#NEXUS\nbegin trees; tree t = (a,b); end;\n", {"holds no DATA or CHARACTERS block"}},
        {"NEXUS with a short row", "#NEXUS\nbegin data; dimensions ntax=2 nchar=3; format datatype=dna;\nmatrix\na AC\nb GTT;\nend;\n",
         {"in.aln: line 5:", "taxon 2"}},
        {"NEXUS gap not declared", "#NEXUS\nbegin data; dimensions ntax=2 nchar=2; format datatype=dna;\nmatrix\na A-\nb GT;\nend;\n",
         {"in.aln: line 4:", "Invalid state"}},
        {"NEXUS with a bare row name that NEXUS splits",
         "#NEXUS\nbegin data; dimensions ntax=2 nchar=4; format datatype=dna;\nmatrix\nuce-553_Genus ACGT\nb ACGT;\nend;\n",
         {"in.aln: line 4:", "(name \"uce\")", "the row's name uce-553_Genus holds NEXUS punctuation",
          "write it quoted ('uce-553_Genus')"}},
        {"... interleaved, in the second block",
         "#NEXUS\nbegin data; dimensions ntax=2 nchar=4; format datatype=dna interleave;\nmatrix\n'a+b' AC\nb AC\n\n"
         "a+b GT\nb GT;\nend;\n",
         {"in.aln: line 7:", "the row's name a+b holds NEXUS punctuation", "('a+b')"}},
        {"NEXUS that ends inside the matrix", "#NEXUS\nbegin data; dimensions ntax=2 nchar=2; format datatype=dna;\nmatrix\na AC\n",
         {"in.aln: line "}},
        {"PHYLIP with a taxon missing", "3 8\nHomo ACGT-ACG\nPan ACGT?ACN\n", {"in.aln: line 4:", "only found data for 2"}},
        {"PHYLIP with a foreign letter", "2 4\nHomo ACGT\nPan ACEG\n", {"in.aln: line 3:", "\"E\""}},
        {"PHYLIP header larger than the file", "2 900000000\na AC\nb GT\n",
         {"promises 2 taxa of 900000000 characters"}},
        {"NEXUS dimensions larger than the file",
         "#NEXUS\nbegin data; dimensions ntax=2000000 nchar=900000000; format datatype=dna; matrix a AC b GT; end;\n",
         {"promises 2000000 taxa of 900000000 characters"}},
        {"Clustal without sequences", "CLUSTAL W\n\n", {"in.aln"}},
        {"a byte 0xFF, which NCL takes for the end", "#NEXUS\nbegin data;\n[\xFF]\n",
         {"in.aln: line 3: the byte 0xFF is no text character"}},
        {"Clustal with a foreign byte", "CLUSTAL W\n\nHomo ACGT\nPan  AC\xB2T\n",
         {"in.aln: line 4: expected a nucleotide, an IUPAC code, '-' or '?', found the byte 0xB2"}},
        {"Clustal block out of order", "CLUSTAL W\n\nHomo AC\nPan  AC\n\nPan  GT\nHomo GT\n",
         {"in.aln: line 6: expected taxon Homo, as in the first block, found Pan"}},
        {"Clustal block short of a taxon", "CLUSTAL W\n\nHomo AC\nPan  AC\n\nHomo GT\n\nHomo GT\nPan GT\n",
         {"in.aln: line 7: the block before holds 1 of the 2 taxa"}},
        {"Clustal rows of two lengths", "CLUSTAL W\n\nHomo ACG\nPan  AC\n", {"in.aln: taxon Pan has 2 characters"}},
        {"Clustal line of one word", "CLUSTAL W\n\nHomo\n", {"in.aln: line 3: expected a name, its sequence"}},
        {"a byte above 0x7F in PHYLIP", "2 4\nHomo ACGT\nPan  AC\xB2T\n", {"in.aln: line 3: the byte 0xB2 is not ASCII"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto file = parseInput(row.bytes, "in.aln", InputFormat::Detect);
        // The error exists just when the parse has failed, so this has to stop the test before the
        // lines below read it. A stop here also skips the rows that follow.
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error().kind, ReadFailure::Kind::Malformed);
        for (const std::string& part : row.says)
            EXPECT_NE(testing::failureText(file.error()).find(part), std::string::npos) << testing::failureText(file.error());
    }
}

// NCL's PHYLIP reader sizes its tables by the header before it reads a row, and reads
// the header as the first two numbers of the stream: a header that promises more than
// the file holds is refused however it is written.
TEST(AlignmentReaders, HeadersThatPromiseMoreThanTheFileAreRefused) {
    struct Row {
        const char* what;
        std::string bytes;
        InputFormat format;
        std::string says;  // empty: read
    };
    // The text starts with a line end that closes the header, so a header put before it is written
    // without one.
    const std::string rows2x5 = "\na ACGTA\nb ACGTA\n";
    // The first two numbers of the stream count, wherever they stand: "33333333", a blank line and
    // " 4 12" promise 33333333 taxa of 4 characters, and the 12 is not used. The string with NUL
    // bytes is built with its length, 9 + 1 + 2 + 3 = 15, since a plain literal would end at the
    // first NUL. Nine taxa of one character are refused in 12 bytes although nine cells alone
    // would fit, because names and blanks need room too.
    const std::vector<Row> rows = {
        {"numbers on two lines", "33333333\n\n 4 12\nHomo ACGT\n", InputFormat::Phylip,
         "promises 33333333 taxa of 4 characters"},
        {"numbers joined by a sign", "33333+33333333 ATAA\nACGT\n", InputFormat::Phylip,
         "promises 33333 taxa of 33333333 characters"},
        {"numbers split by a lone CR, a NUL after them", std::string("333333333\r32\0\0\0", 15) + "A",
         InputFormat::Phylip, "promises 333333333 taxa of 32 characters"},
        {"more taxa than names and blanks can fill", "9 1\na A\nb A\n", InputFormat::Phylip,
         "promises 9 taxa of 1 character, more than its 12 bytes can hold"},
        {"a file cut short within the bounds: NCL's message, which says where", "4 4\na ACGT\nb ACGT\n",
         InputFormat::Phylip, "in.aln: line 4: Unexpected end of file. Expecting data for 4 taxa, but only found data for 2"},
        {"the numbers after more than the head of blank lines", std::string(70000, '\n') + "900000 900000\na A\n",
         InputFormat::Phylip, "in.aln: expected the numbers of taxa and characters that start a PHYLIP file, found none"},
        {"read as NCL reads them: 2+5", "2+5" + rows2x5, InputFormat::Phylip, ""},
        {"read as NCL reads them: over lines", "\xEF\xBB\xBF 2\n\n5" + rows2x5, InputFormat::Phylip, ""},
        {"NEXUS dimensions after a comment that says matrix",
         "#NEXUS\n[ the matrix of rbcL [nested] ]\nbegin data; dimensions ntax=2000 nchar=90000; format datatype=dna "
         "interleave;\nmatrix a AC\nb GT\n;\nend;\n",
         InputFormat::Detect, "promises 2000 taxa of 90000 characters"},
        {"NEXUS dimensions beyond the head, after a long comment",
         "#NEXUS\n[" + std::string(70000, 'x') + "]\nbegin data; dimensions ntax=2 nchar=900000000; format datatype=dna;\n"
         "matrix a AC b GT; end;\n",
         InputFormat::Detect, "in.aln: line 4: the matrix promises 2 taxa of 900000000 characters, more than the file's 70101 bytes"},
        {"NEXUS dimensions of a second block, after the first matrix",
         "#NEXUS\nbegin data; dimensions ntax=2 nchar=2; format datatype=dna; matrix a AC b GT; end;\n"
         "begin data; dimensions ntax=2 nchar=99999999999999999999; format datatype=dna;\nmatrix a AC b GT; end;\n",
         InputFormat::Detect, "promises 2 taxa of 999999999999999 characters"},
        {"NEXUS taxa of a second block, after the first matrix",
         "#NEXUS\nbegin data; dimensions ntax=2 nchar=2; format datatype=dna; matrix a AC b GT; end;\n"
         "begin data; dimensions ntax=99999999999999999999 nchar=2; format datatype=dna;\nmatrix a AC b GT; end;\n",
         InputFormat::Detect, "promises 999999999999999 taxa of 2 characters"},
        {"NEXUS taxa after a run of zeros",
         "#NEXUS\nbegin taxa; dimensions ntax=" + std::string(100, '0') + "99999999999999999999; taxlabels a b; end;\n",
         InputFormat::Detect, "promises 999999999999999 taxa"},
        {"NTAX= in a quoted name or in a comment with a quote is no setting",
         "#NEXUS\nbegin data; dimensions ntax=2 nchar=2; format datatype=dna; [it's] matrix 'ntax=999' AC b GT; end;\n",
         InputFormat::Detect, ""},
        {"NEXUS taxa without characters, more than the file can name",
         "#NEXUS\nbegin taxa; dimensions ntax=4222222222; taxlabels a b; end;\n", InputFormat::Detect,
         "promises 4222222222 taxa, more than its 67 bytes can hold"},
        {"NEXUS with a quoted name that holds a bracket",
         "#NEXUS\nbegin data; dimensions ntax=2 nchar=2; format datatype=dna; matrix 'a[' AC b GT; end;\n",
         InputFormat::Detect, ""},
    };
    // NEXUS counts are capped rather than wrapped: twenty nines do not fit in 64 bits, and the
    // message shows fifteen. The hundred zeros before such a number must not use up the digits.
    // For the long comment, the line named is 4, that of the matrix command, and not 3, where the
    // dimensions stand.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto file = parseInput(row.bytes, "in.aln", row.format);
        if (row.says.empty()) {
            // gtest evaluates the streamed text just when the check fails, so error() is not
            // touched on a result that holds a file.
            EXPECT_TRUE(file) << testing::failureText(file.error());
            continue;
        }
        ASSERT_FALSE(file);
        // A search rather than an exact comparison, because several rows give just the promise and
        // leave out how the message goes on.
        EXPECT_NE(testing::failureText(file.error()).find(row.says), std::string::npos) << testing::failureText(file.error());
    }
}

TEST(AlignmentReaders, NexusCharsetsComeWithTheMatrixInFileOrder) {
    // The sets stand in an order that is neither alphabetical nor by column, so a reader that
    // sorts them would be caught.
    const std::string nexus =
        "#NEXUS\nbegin data; dimensions ntax=2 nchar=10; format datatype=dna gap=-;\n"
        "matrix a ACGTACGTAC b ACGTACGT-C;\nend;\n"
        "begin sets;\n charset second = 5-8;\n charset first = 1-4;\n charset third = 9 10;\nend;\n";
    const auto file = parseInput(nexus, "in.nex", InputFormat::Detect);
    ASSERT_TRUE(file) << testing::failureText(file.error());
    // Ranges count columns from 1 and include both ends. The single columns "9 10" come back as
    // the one range 9 to 10.
    EXPECT_EQ(file->charsets, (std::vector<Charset>{{"second", {{5, 8}}}, {"first", {{1, 4}}}, {"third", {{9, 10}}}}));
}

// A file without charsets is split by the partition it gives, its subsets written as
// column lists, in a SETS or ASSUMPTIONS block or in a MRBAYES block.
TEST(AlignmentReaders, NexusPartitionOfColumnsSplitsAFileWithoutCharsets) {
    const std::string matrix = "#NEXUS\nbegin data; dimensions ntax=2 nchar=10; format datatype=dna gap=-;\n"
                               "matrix a ACGTACGTAC b ACGTACGT-C;\nend;\n";
    // Both outcomes are checked for each row: a row with a refusal expects no sets, and a row with
    // sets expects an empty refusal.
    struct Row {
        const char* what;
        std::string blocks;
        std::vector<Charset> sets;
        std::string refusal;  // in charsetRefusal
    };
    // In a MRBAYES partition the number before the colon is the count of subsets, which have no
    // names of their own; they are named after the partition and their place, so "genes = 2: 1-4,
    // 5-10" gives genes_1 and genes_2. The partition named by "set partition" is taken even when
    // another comes first. Subsets keep their ranges as written: "1-3 4" stays two ranges, 1 to 3
    // and 4 to 4.
    const std::vector<Row> rows = {
        {"a CHARPARTITION in a SETS block", "begin sets;\n charpartition loci = a: 1-4, b: 5-10;\nend;\n",
         {{"a", {{1, 4}}}, {"b", {{5, 10}}}}, ""},
        {"bare names with '-' in an ASSUMPTIONS block, beside a taxset",
         "begin assumptions;\n taxset two = a b;\n charpartition combined = uce-1: 1-3 4, uce-2: 5-10;\nend;\n",
         {{"uce-1", {{1, 3}, {4, 4}}}, {"uce-2", {{5, 10}}}}, ""},
        {"the MRBAYES partition that is set",
         "begin mrbayes;\n partition none = 1: 1-10;\n partition genes = 2: 1-4, 5-10;\n set partition = genes;\nend;\n",
         {{"genes_1", {{1, 4}}}, {"genes_2", {{5, 10}}}}, ""},
        {"a MRBAYES partition, none set", "begin mrbayes;\n partition genes = 2: 1-4, 5-10;\nend;\n",
         {{"genes_1", {{1, 4}}}, {"genes_2", {{5, 10}}}}, ""},
        {"a SETS block of other sets, the charsets in MRBAYES",
         "begin sets;\n taxset two = a b;\nend;\nbegin mrbayes;\n charset g1 = 1-5;\n charset g2 = 6-10;\nend;\n",
         {{"g1", {{1, 5}}}, {"g2", {{6, 10}}}}, ""},
        {"charsets go before a CHARPARTITION of columns",
         "begin sets;\n charset one = 1-6;\n charset two = 7-10;\n charpartition loci = a: 1-4, b: 5-10;\nend;\n",
         {{"one", {{1, 6}}}, {"two", {{7, 10}}}}, ""},
        {"a CHARPARTITION at a stride", "begin sets;\n charpartition codons = p1: 1-10\\3, p2: 2-10\\3;\nend;\n", {},
         "stride"},
    };
    for (const Row& row : rows)
        for (const bool own : {true, false}) {
            SCOPED_TRACE(std::string(row.what) + (own ? "" : ", NCL alone"));
            // The last argument chooses between our own reader and NCL alone. Both ways must give
            // the same sets and the same refusal, so a change to one of them needs the same change
            // in the other.
            const auto file = parseInput(matrix + row.blocks, "in.nex", InputFormat::Nexus, {}, own);
            // This holds for the stride row too: a partition that can't be used leaves the matrix
            // readable and is reported in charsetRefusal instead.
            ASSERT_TRUE(file) << testing::failureText(file.error());
            EXPECT_EQ(file->dataset.length, 10);
            EXPECT_EQ(file->charsets, row.sets);
            // Without a refusal the text is empty, which is what the rows with an empty refusal
            // compare with.
            const std::string& text = testing::refusalText(file->charsetRefusal);
            if (row.refusal.empty())
                EXPECT_EQ(text, "");
            else
                EXPECT_NE(text.find(row.refusal), std::string::npos) << text;
        }
}

// The refusal has to name the charset, the file and the stride, and the read itself still
// succeeds.
TEST(AlignmentReaders, NexusCodonPositionCharsetCannotSplit) {
    const std::string matrix =
        "#NEXUS\nbegin data; dimensions ntax=2 nchar=12; format datatype=dna;\nmatrix a ACGACGACGACG b GTTACGACGACG;\nend;\n";
    struct Row {
        const char* what;
        std::string sets;
        std::string says;  // empty: read
    };
    // "7-12\3 8-12\3" selects columns 7, 10, 8 and 11, which in order are 7 8 10 11: the steps are
    // uneven, yet the stride is 3. "9-12\2" selects just 9 and 11, a single step. "3 6 9 12" has
    // no backslash, but its three equal steps give the stride away. In contrast, "7-10 11-12" runs
    // on without a step and is accepted.
    const std::vector<Row> rows = {
        {"one position", "begin assumptions; charset pos1 = 1-12\\3; end;\n", "charset pos1 of in.nex selects columns at a stride of 3"},
        {"two positions together, whose columns come in pairs",
         "begin sets; charset gene = 1-6; charset pos12 = 7-12\\3 8-12\\3; end;\n", "charset pos12 of in.nex selects columns at a stride of 3"},
        {"a stride too short to show in the columns", "begin sets; charset gene = 1-8; charset odd = 9-12\\2; end;\n",
         "charset odd of in.nex selects columns at a stride of 2"},
        {"single columns at one step, written out", "begin sets; charset pos3 = 3 6 9 12; end;\n",
         "charset pos3 of in.nex selects columns at a stride of 3"},
        {"a backslash in a comment or a quoted name is no stride",
         "begin sets; charset gene = 1-6 [was 1-6\\3]; charset 'a\\3' = 7-12; end;\n", ""},
        {"genes", "begin sets; charset one = 1-6; charset two = 7-10 11-12; end;\n", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The mark moves the whole text by three bytes, which must not change which sets are found
        // to have a stride.
        for (const std::string& mark : {std::string(), std::string("\xEF\xBB\xBF")}) {
            // The matrix is read whatever its sets: only a split by them is refused.
            const auto file = parseInput(mark + matrix + row.sets, "in.nex", InputFormat::Detect);
            ASSERT_TRUE(file) << testing::failureText(file.error());
            EXPECT_EQ(file->dataset.length, 12);
            const std::string& text = testing::refusalText(file->charsetRefusal);
            // An empty expectation means that the sets can split the matrix, so no refusal may be
            // left behind; the searches below are for the other rows.
            if (row.says.empty()) {
                EXPECT_EQ(text, "");
                continue;
            }
            // The suffix is added here because it is common to all the refused rows, the stride of
            // 2 included.
            EXPECT_NE(text.find(row.says + " (codon positions)"), std::string::npos) << text;
            EXPECT_NE(text.find("code genes, not codon positions"), std::string::npos);
        }
    }
}

// NCL keeps the last definition of a name, within a block and across blocks alike: a
// split by them is refused.
TEST(AlignmentReaders, NexusCharsetDefinedTwiceCannotSplit) {
    const std::string matrix =
        "#NEXUS\nbegin data; dimensions ntax=2 nchar=12; format datatype=dna;\nmatrix a ACGACGACGACG b GTTACGACGACG;\nend;\n";
    for (const std::string& sets : {
             // The first text repeats the name within one block, the second across a SETS and an
             // ASSUMPTIONS block. In both the later definition, 1-3, differs from the first, so
             // keeping the last one silently would change the split.
             std::string("begin sets; charset one = 1-6; charset two = 7-12; charset one = 1-3; end;\n"),
             std::string("begin sets; charset one = 1-6; end;\nbegin assumptions; charset one = 1-3; end;\n"),
         }) {
        SCOPED_TRACE(sets);
        const auto file = parseInput(matrix + sets, "in.nex", InputFormat::Detect);
        ASSERT_TRUE(file) << testing::failureText(file.error());
        // The whole message is compared. The matrix has been read by then, so the problem stops a
        // split by charsets and not the reading of the file.
        EXPECT_EQ(testing::refusalText(file->charsetRefusal), "ERROR: the charset one of in.nex is defined twice; give each charset one definition");
    }
}

// The files have an extension that names no format, so the choice can come just from their bytes.
// The NEXUS file also starts with a byte-order mark, and the FASTA file with a title line that has
// to be skipped.
TEST(AlignmentReaders, FilesAreReadByTheirContent) {
    testing::TempDir dir;
    const std::string nexus = dir.write("a.dat", "\xEF\xBB\xBF#NEXUS\nbegin data; dimensions ntax=2 nchar=3; format datatype=dna gap=-;\n"
                                                 "matrix a AC- b GTT;\nend;\n");
    const std::string fasta = dir.write("b.dat", "title line\n>a\nAC-\n>b\nGTT\n");
    const std::string unknown = dir.write("c.dat", "AC- GTT\n");
    for (const std::string& path : {nexus, fasta}) {
        SCOPED_TRACE(path);
        const auto file = readInputFile(path, {});
        ASSERT_TRUE(file) << testing::failureText(file.error());
        // The dataset keeps the path it was read from, as parsed bytes keep the name passed with
        // them.
        EXPECT_EQ(file->dataset.path, path);
        EXPECT_EQ(file->dataset.sequences, (std::vector<std::string>{"AC-", "GTT"}));
    }
    // No format shown: the FASTA-like reader's, which finds no taxon (and the run refuses that).
    const auto plain = readInputFile(unknown, {});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->dataset.taxonCount, 0);
    // The second path is a directory. Opening one for reading succeeds on POSIX systems, so a
    // successful open alone does not prove that there is a file to read; both paths must end as
    // CannotOpen.
    for (const std::string& path : {dir.file("missing.nex"), dir.path().string()}) {
        const auto missing = readInputFile(path, {});
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().kind, ReadFailure::Kind::CannotOpen);
    }
}

// An alignment of `taxa` rows of `columns` cells written in each format: one line per
// taxon, blocks of 60 columns, and the shapes the sniffer has to look past.
struct Layouts {
    std::string dna;  // the last row
    std::vector<std::pair<std::string, std::string>> files;  // what, bytes
};

// The cells come from a formula and not from a random source, so a failure repeats exactly. The
// formats hold the same cells, which lets one expected row serve for all of them.
Layouts layouts(std::size_t taxa, std::size_t columns) {
    Layouts l;
    std::vector<std::string> names;
    std::vector<std::string> dna(taxa);
    for (std::size_t t = 0; t < taxa; ++t) {
        // Up to two x's make the names differ in length: Taxon_0q, Taxon_1xq, Taxon_2xxq. With 300
        // taxa the longest has 12 characters, and the Clustal padding below depends on names
        // staying under 16.
        names.push_back("Taxon_" + std::to_string(t) + std::string(t % 3, 'x') + "q");
        dna[t].resize(columns);
        // The index stays within the ten symbols. Row 0 starts with the indices 0, 7, 4, 1 and so
        // reads AG-C; in row 1 the second index is 7 + 1 = 8, a '?'. Since the sum is taken modulo
        // 10, rows whose numbers differ by ten are equal.
        for (std::size_t c = 0; c < columns; ++c) dna[t][c] = "ACGT-ACG?T"[(c * 7 + t * (c % 13)) % 10];
    }
    // The last row is kept because it comes right only when the rows before it were consumed in
    // full.
    l.dna = dna.back();
    std::string rows, interleaved, nexusBlocks, clustal, fasta;
    for (std::size_t t = 0; t < taxa; ++t) {
        rows += names[t] + " " + dna[t] + "\n";
        fasta += ">" + names[t] + "\n" + dna[t] + "\n";
    }
    // substr cuts the last block short by itself: 2000 columns give 33 blocks of 60 and one of 20.
    for (std::size_t at = 0; at < columns; at += 60) {
        for (std::size_t t = 0; t < taxa; ++t) {
            const std::string cells = dna[t].substr(at, 60) + "\n";
            // Interleaved PHYLIP names its taxa in the first block alone; later rows are matched
            // by their order. NEXUS and Clustal repeat the name in each block.
            interleaved += (at == 0 ? names[t] + " " : std::string()) + cells;
            nexusBlocks += names[t] + " " + cells;
            // The padding is an unsigned difference, so a name longer than 16 characters would
            // wrap to a huge count, and one of exactly 16 would touch its cells.
            clustal += names[t] + std::string(16 - names[t].size(), ' ') + cells;
        }
        interleaved += "\n";
        nexusBlocks += "\n";
        clustal += "\n";
    }
    const std::string dimensions = "dimensions ntax=" + std::to_string(taxa) + " nchar=" + std::to_string(columns) + ";";
    const std::string nexus = "#NEXUS\nbegin data; " + dimensions + " format datatype=dna gap=- missing=?;\nmatrix\n" +
                              rows + ";\nend;\nbegin sets; charset all = 1-" + std::to_string(columns) + "; end;\n";
    const std::string header = std::to_string(taxa) + " " + std::to_string(columns) + "\n";
    // The title "12 300" looks like a PHYLIP header, and the 100,000 blanks after it push the
    // first '>' past 64 KiB, so the sniffer must not settle early. In the NEXUS file with the long
    // comment, substr(7) drops the "#NEXUS" line, seven characters with its line end, so that the
    // comment can stand between it and the block.
    l.files = {
        {"FASTA", fasta},
        {"FASTA after a title the sniffer reads past", "12 300\n" + std::string(100'000, ' ') + "\n" + fasta},
        {"NEXUS", nexus},
        {"NEXUS with its matrix past 64 KiB", "#NEXUS\n[" + std::string(70'000, 'c') + "]\n" + nexus.substr(7)},
        {"interleaved NEXUS", "#NEXUS\nbegin data; " + dimensions + " format datatype=dna gap=- missing=? interleave;\n"
                              "matrix\n" + nexusBlocks + ";\nend;\n"},
        {"sequential PHYLIP", header + rows},
        {"interleaved PHYLIP", header + interleaved},
        {"Clustal", "CLUSTAL W (1.83) multiple sequence alignment\n\n" + clustal},
    };
    return l;
}

// Every format is told from bytes peeked into the buffer that then feeds its parser: a
// dataset is read once, and its bytes at most 1.1 times, however many ways NCL tries
// to read a PHYLIP file, whatever the sniffer needs to see and however many threads
// share the reading; a large file (past the 16 MiB that the detection keeps) too, and
// one of a few rows of millions of cells, where the places the threads start at lie
// inside rows.
TEST(AlignmentReaders, EachFileIsReadOnce) {
    // The two large shapes hold 300 x 60,000 and 3 x 6,000,000 cells, 18 million each, which is
    // above 16 MiB (16,777,216). Smaller numbers here would leave the path for large files
    // untested.
    const struct {
        const char* shape;
        std::size_t taxa, columns;
    } shapes[] = {{"small", 4, 2000}, {"large", 300, 60'000}, {"few long rows", 3, 6'000'000}};
    testing::TempDir dir;
    for (const auto& shape : shapes) {
        const Layouts l = layouts(shape.taxa, shape.columns);
        for (const auto& [what, bytes] : l.files) {
            // The same name is used for each layout, so the directory holds one file at a time,
            // and a name without an extension gives no hint of the format.
            const std::string path = dir.write("data", bytes);
            for (const unsigned threads : {1U, 4U}) {
                SCOPED_TRACE(std::string(shape.shape) + " " + what + " on " + std::to_string(threads) + " threads");
                // The counter is read right before and right after the call, so anything else that
                // reads files between the two would count against the limit. The test file is
                // written beforehand for that reason.
                const std::uint64_t before = testing::bytesReadSoFar();
                InputOptions options;
                options.threads = threads;
                const auto file = readInputFile(path, options);
                const std::uint64_t read = testing::bytesReadSoFar() - before;
                ASSERT_TRUE(file) << testing::failureText(file.error());
                ASSERT_EQ(file->dataset.taxonCount, static_cast<std::int32_t>(shape.taxa));
                // A plain comparison inside EXPECT_TRUE keeps a failure from printing and
                // comparing line by line two strings of up to six million cells.
                EXPECT_TRUE(file->dataset.sequences.back() == l.dna);
                // The fixed 4096 bytes matter for small files. The small FASTA file has 8047
                // bytes, so the limit is about 12,947, still well below the 16,094 of a second
                // full reading.
                EXPECT_LE(static_cast<double>(read), 1.1 * static_cast<double>(bytes.size()) + 4096)
                    << read << " bytes read of " << bytes.size();
            }
        }
    }
}

// A pipe is read once from its start: FASTA as it comes, other formats whole, by the
// format its first bytes show, as "trevask-cli -o out.nex <(zcat gene.nex.gz)" needs.
TEST(AlignmentReaders, APipeIsReadByItsContent) {
    const std::string fasta = ">a\nAC-\n>b\nGTT\n";
    const std::string nexus = "#NEXUS\nbegin data; dimensions ntax=2 nchar=3; format datatype=dna gap=-;\n"
                              "matrix a AC- b GTT;\nend;\n";
    const std::string phylip = "2 3\na AC-\nb GTT\n";
    for (const std::string& content : {fasta, nexus, phylip}) {
        SCOPED_TRACE(content.substr(0, 6));
        // A new directory for each content, because mkfifo fails when the path already exists.
        testing::TempDir dir;
        const std::string pipe = dir.file("pipe");
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        // The writer needs a thread of its own: opening a pipe blocks until the other end is
        // opened too, so writing and reading in turn on one thread would hang. Closing the
        // descriptor is what shows the reader the end of the data.
        std::thread writer([&] {
            const int fd = ::open(pipe.c_str(), O_WRONLY);
            for (std::size_t at = 0; fd >= 0 && at < content.size(); ++at)  // a byte a write: many short reads
                if (::write(fd, content.data() + at, 1) != 1) break;
            ::close(fd);
        });
        const auto file = readInputFile(pipe, {});
        // The join comes before the first ASSERT. An ASSERT that fails returns from the test, and
        // destroying a thread that is still joinable ends the whole program.
        writer.join();
        ASSERT_TRUE(file) << testing::failureText(file.error());
        EXPECT_EQ(file->dataset.names, (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(file->dataset.sequences, (std::vector<std::string>{"AC-", "GTT"}));
    }
}

}  // namespace
}  // namespace trevask

namespace trevask {
namespace {

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// NCL's lists of blocks and sets grow in time with the square of their length: a file
// with more than any dataset holds is refused before NCL sees it, saying what and
// where; comments and quoted words hide what looks like a command.
TEST(NexusBounds, FilesWithMoreBlocksOrCharsetsThanAnyDatasetAreRefusedFirst) {
    // Five lines of text, which the line numbers in the expected messages depend on; adding or
    // removing a line end here changes them.
    const std::string data = "begin data; dimensions ntax=2 nchar=4; format datatype=dna gap=-; matrix\na AC-T\nb ACGT\n;\nend;\n";
    const auto charsets = [](std::size_t n) {
        std::string text = "begin sets;\n";
        for (std::size_t i = 0; i < n; ++i) text += "charset c" + std::to_string(i) + " = " + std::to_string(i % 4 + 1) + ";\n";
        return text + "end;\n";
    };
    // A matrix that the stream hands on past its first blocks, which our own reader reads
    // while NCL is given its labels alone.
    const std::string cells(40'000, 'A');
    // It has as many lines as `data`, so the expected line for the SETS blocks after it is the
    // same although the matrix is far larger.
    const std::string large = "begin data; dimensions ntax=2 nchar=40000; format datatype=dna gap=-; matrix\na " + cells +
                              "\nb " + cells + "\n;\nend;\n";
    // The accepted rows mark the border from the other side: one DATA block with 999 SETS blocks
    // makes exactly 1000. In the last row the commented blocks and the "begin data;" inside a
    // quoted name must not be counted, or the file would seem to hold more than one matrix.
    const struct {
        const char* name;
        std::string text;
        std::string refusal;  // empty: read
    } cases[] = {
        {"a matrix of 80 KB, then 20,000 SETS blocks", "#NEXUS\n" + large + repeated("begin sets; charset a = 1-2; end;\n", 20'000),
         "ERROR: m.nex holds more than 1000 blocks (the next on line 1007), more than any dataset file holds"},
        {"two DATA blocks of 80 KB", "#NEXUS\n" + large + large,
         "ERROR: m.nex holds 2 character blocks; only one matrix per file can be coded: put each in a file of its own"},
        {"20,000 DATA blocks", "#NEXUS\n" + repeated(data, 20'000),
         "ERROR: m.nex holds more than 1000 blocks (the next on line 5007), more than any dataset file holds"},
        {"two DATA blocks", "#NEXUS\n" + data + data,
         "ERROR: m.nex holds 2 character blocks; only one matrix per file can be coded: put each in a file of its own"},
        {"20,000 SETS blocks", "#NEXUS\n" + data + repeated("begin sets; charset a = 1-2; end;\n", 20'000),
         "ERROR: m.nex holds more than 1000 blocks (the next on line 1007), more than any dataset file holds"},
        {"20,000 charsets", "#NEXUS\n" + data + charsets(20'000),
         "ERROR: m.nex holds more than 10000 charsets (the next on line 10008), more than any dataset file holds"},
        {"1,000 blocks", "#NEXUS\n" + data + repeated("begin sets; end;\n", 999), ""},
        {"blocks and charsets in comments and quotes",
         "#NEXUS\n[" + repeated(data, 2) + "]\n" + data + "begin sets; charset 'x; begin data;' = 1-2; end;\n", ""},
    };
    for (const auto& c : cases)
        for (const bool ownMatrix : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (ownMatrix ? "" : ", the matrix read by NCL"));
            // Both ways of reading the matrix must refuse with the same text, so the limits can't
            // depend on which reader gets the cells.
            const Result<InputFile, ReadFailure> read = parseInput(c.text, "m.nex", InputFormat::Detect, {}, ownMatrix);
            if (c.refusal.empty()) {
                ASSERT_TRUE(read.ok()) << testing::failureText(read.error());
                // Two taxa show that the matrix outside the comment was read, and not just that
                // nothing was refused.
                EXPECT_EQ(read->dataset.taxonCount, 2);
            } else {
                ASSERT_FALSE(read.ok());
                // The full text is compared, so the limit, the line and the file name are all
                // fixed by these rows.
                EXPECT_EQ(testing::failureText(read.error()), c.refusal);
            }
        }
}

}  // namespace
}  // namespace trevask

namespace trevask {
namespace {

// The refusals of bad content that the other tests reach only in part, each read from a
// tiny file and shown as the run shows it: the problem a reader gives carries every fact
// that the text names.
TEST(ReadProblems, EachRefusedContentReadsAsTheRunShowsIt) {
    struct Row {
        const char* what;
        InputFormat format;
        std::string bytes;
        std::string text;
        // It stands last and has a default so that the DNA rows can leave it out; the row with a
        // digit in protein data is the one that sets it.
        DataType dataType = DataType::Dna;
    };
    const std::string clustal = "CLUSTAL W (1.83) multiple sequence alignment\n\n";
    // The PHYLIP head is 70 << 10 = 71,680 blanks, more than the 65,536 bytes of 64 KiB that are
    // searched, so the numbers behind it are not found although they are there.
    const std::vector<Row> rows = {
        {"a Clustal file without its title", InputFormat::Clustal, "\n a ACGT\n",
         "ERROR: in.aln: line 2: expected a Clustal title line (CLUSTAL, MUSCLE, PROBCONS, MSAPROBS or Kalign ...) first"},
        {"a Clustal title alone", InputFormat::Clustal, clustal + "\n",
         "ERROR: in.aln: line 3: holds no sequences after its CLUSTAL line"},
        {"a Clustal row of four words", InputFormat::Clustal, clustal + "a ACGT 4 more\n",
         "ERROR: in.aln: line 3: expected a name, its sequence and at most a residue count"},
        {"a name twice in the first block", InputFormat::Clustal, clustal + "a ACGT\nb ACGT\na ACGT\n",
         "ERROR: in.aln: line 5: the name a is listed twice in the first block"},
        {"a later block with a row too many", InputFormat::Clustal, clustal + "a AC\nb AC\n\na GT\nb GT\nc GT\n",
         "ERROR: in.aln: line 8: the block holds more rows than the 2 taxa"},
        {"a byte that does not print", InputFormat::Clustal, clustal + "a AC\x01T\n",
         "ERROR: in.aln: line 3: expected a nucleotide, an IUPAC code, '-' or '?', found the byte 0x01"},
        {"a digit in protein", InputFormat::Clustal, clustal + "a MK1V\n",
         "ERROR: in.aln: line 3: expected a residue letter, '-' or '?', found '1'", DataType::Protein},
        {"rows of two lengths", InputFormat::Clustal, clustal + "a ACGT\nb AC\n",
         "ERROR: in.aln: taxon b has 2 characters, a 4; expected rows of one length"},
        {"a PHYLIP head of blanks", InputFormat::Phylip, std::string(70 << 10, ' ') + "1 4\na ACGT\n",
         "ERROR: in.aln: expected the numbers of taxa and characters that start a PHYLIP file, found none in its "
         "first 64 KiB"},
        {"a byte 0xFF in NEXUS", InputFormat::Nexus, "#NEXUS\nbegin data;\n\xFF\nend;\n",
         "ERROR: in.aln: line 3: the byte 0xFF is no text character; expected a text file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The format is forced because some of these inputs, such as the Clustal file without a
        // title, would not be detected as the format whose reader is under test.
        const auto file = parseInput(row.bytes, "in.aln", row.format, {}, true, row.dataType);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error().problem.path, "in.aln");
        // The failure is turned into the refusal that a run shows, and both its kind and its whole
        // text are compared. Any fact the reader leaves out of its problem would be absent here.
        expectRefusal(cannotReadDataset("in.aln", 0, file.error()), Refusal::Kind::Failure, row.text);
    }
}

}  // namespace
}  // namespace trevask
