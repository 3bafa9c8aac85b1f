// Letters that no DNA holds, found in a dataset read as DNA, or seen by the FASTA-like
// reader as it reads the sequences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gaps/letters.h"
#include "input/dataset.h"
#include "input/format.h"

namespace trevask {
namespace {

Dataset datasetOf(std::vector<std::string> sequences) {
    Dataset d;
    d.path = "d.fas";
    for (std::size_t i = 0; i < sequences.size(); ++i) d.names.push_back("t" + std::to_string(i + 1));
    d.taxonCount = static_cast<std::int32_t>(sequences.size());
    d.length = static_cast<std::int64_t>(sequences[0].size());
    d.sequences = std::move(sequences);
    return d;
}

TEST(Letters, EveryByteIsOneOrTheOther) {
    const std::string foreign = "EFIJLOPQZefijlopqz";
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        EXPECT_EQ(isNonDnaLetter(c), foreign.find(c) != std::string::npos) << b;
        // Found at every place of a 16-byte block and of the tail after it.
        for (const std::size_t at : {0u, 7u, 15u, 16u, 20u}) {
            std::string s(21, 'A');
            s[at] = c;
            const auto found = firstNonDnaLetter(datasetOf({std::string(21, 'C'), s}), 1);
            ASSERT_EQ(found.has_value(), isNonDnaLetter(c)) << b << " at " << at;
            if (found) {
                EXPECT_EQ(found->taxon, 1u);
                EXPECT_EQ(found->column, static_cast<std::int64_t>(at));
                EXPECT_EQ(found->letter, c);
            }
        }
    }
}

// X, N, ambiguity codes, gaps and missing data are all DNA.
TEST(Letters, DnaHoldsNone) {
    EXPECT_FALSE(firstNonDnaLetter(datasetOf({"ACGTURYKMSWBDHVNX-?acgturykmswbdhvnx", std::string(36, 'x')}), 4));
}

// Many taxa, searched in pieces on several threads: the first taxon that holds one wins,
// and within it the first column.
TEST(Letters, TheFirstTaxonInOrderIsNamedWhateverThePieces) {
    std::vector<std::string> sequences(64, std::string(70'000, 'G'));
    sequences[50][10] = 'L';
    sequences[41][69'999] = 'q';
    sequences[41][30'000] = 'E';
    for (const unsigned threads : {1u, 3u, 8u}) {
        const auto found = firstNonDnaLetter(datasetOf(sequences), threads);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->taxon, 41u);
        EXPECT_EQ(found->column, 30'000);
        EXPECT_EQ(found->letter, 'E');
    }
}

// What the search finds when nothing is known of the dataset's letters.
bool searchFinds(Dataset dataset) {
    dataset.dnaLettersOnly = false;
    return firstNonDnaLetter(dataset, 1).has_value();
}

// The FASTA-like reader's word on a dataset's letters agrees with the search: a dataset
// it calls DNA only holds none, and where it looks, one that holds none is called so.
void expectReaderAgrees(const Dataset& dataset, const std::string& what) {
    const bool found = searchFinds(dataset);
    EXPECT_FALSE(dataset.dnaLettersOnly && found) << what;
    EXPECT_TRUE(!fastaReadsSeeLetters() || dataset.dnaLettersOnly != found) << what;
}

// Every byte at places around the reader's blocks of 64 and 32 bytes and in the tail
// after the last of them, in a line of its own and in a line that ends in the block.
TEST(Letters, TheReaderSeesEveryLetterInASequence) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        for (const std::size_t width : {50u, 140u}) {
            for (const std::size_t at : {0u, 31u, 32u, 49u, 63u, 64u, 100u, 127u, 128u, 139u}) {
                if (at >= width) continue;
                std::string line(width, 'A');
                line[at] = c;
                const std::string text = ">t1\n" + std::string(width, 'C') + "\n>t2\n" + line + "\n";
                const Dataset read = parseDataset(text, "d.fas");
                if (read.taxonCount != 2) continue;  // a byte that ends the data or starts a name
                expectReaderAgrees(read, "byte " + std::to_string(b) + " at " + std::to_string(at) + " of " +
                                             std::to_string(width));
            }
        }
    }
}

// Letters no DNA holds in names, descriptions, the text before the first name or right
// after a line end in the same block are no sequence's; those on a name line read as
// the sequence (protein names) are, and so are those fed a few bytes at a time or read
// in pieces on several threads.
TEST(Letters, TheReaderTellsSequencesFromTheRest) {
    const std::string rows = std::string(60, 'G') + "\n" + std::string(60, 'T') + "\n";
    const FastaNaming protein{false, false, DataType::Protein};
    struct Case {
        const char* what;
        std::string text;
        FastaNaming naming;
        bool dnaOnly;
    };
    const std::vector<Case> cases = {
        {"names", ">Pelophylax_lessonae\n" + rows + ">Zootoca_vivipara\n" + rows, {}, true},
        {"a description", ">a Elephas maximus, cytb\n" + rows + ">b\n" + rows, {}, true},
        {"a title", "Alignment of frogs\n>a\n" + rows + ">b\n" + rows, {}, true},
        {"a name right after a short line", ">a\nACGT\n>Ofi\nACGT\n", {}, true},
        {"DNA on the name line", ">a ACGT\n" + rows + ">b ACGT\n" + rows, {}, true},
        {"protein on the name line", ">a MEPL\n" + rows + ">b MKAV\n" + rows, protein, false},
        {"a letter in the last row", ">a\n" + rows + ">b\n" + rows + "GGGq\n", {}, false},
        {"a letter joined over a CR", ">a\nAC\rE\r\n>b\nACGT\r\n", {}, false},
    };
    for (const Case& c : cases) {
        const Dataset whole = parseDataset(c.text, "d.fas", c.naming);
        expectReaderAgrees(whole, c.what);
        EXPECT_EQ(whole.dnaLettersOnly, c.dnaOnly && fastaReadsSeeLetters()) << c.what;
        for (const std::size_t step : {1u, 7u}) {
            DatasetParser parser("d.fas", 0, c.naming);
            for (std::size_t at = 0; at < c.text.size(); at += step)
                parser.feed(c.text.data() + at, std::min(step, c.text.size() - at));
            EXPECT_EQ(parser.finish().dnaLettersOnly, whole.dnaLettersOnly) << c.what << " fed by " << step;
        }
        const Dataset pieces = parseDatasetInParallel(c.text, "d.fas", 4, 16, c.naming);
        EXPECT_EQ(pieces.dnaLettersOnly, whole.dnaLettersOnly) << c.what << " in pieces";
    }
}

// A letter in one taxon of many, read in pieces on several threads: only that piece sees
// it, and the dataset is no longer called DNA only; the search then names it as before.
TEST(Letters, APieceThatSeesALetterSpeaksForTheDataset) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += ">t" + std::to_string(i) + "\n" + std::string(3'000, i == 33 ? 'A' : 'C') + "\n";
    const Dataset clean = parseDatasetInParallel(text, "d.fas", 4, 8'000);
    EXPECT_EQ(clean.dnaLettersOnly, fastaReadsSeeLetters());
    text[text.find("AAAA") + 2'000] = 'J';
    const Dataset held = parseDatasetInParallel(text, "d.fas", 4, 8'000);
    EXPECT_FALSE(held.dnaLettersOnly);
    const auto found = firstNonDnaLetter(held, 4);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->taxon, 33u);
    EXPECT_EQ(found->column, 2'000);
    EXPECT_EQ(found->letter, 'J');
}

// The NEXUS, PHYLIP and Clustal readers make DNA rows through a table of DNA letters
// alone, so their datasets need no search; read as protein they may hold any letter. A
// DNA file that holds such a letter is refused by the reader itself, never let through
// as a dataset that says it holds none.
TEST(Letters, EveryReaderSaysWhetherItsRowsCanHoldOne) {
    const std::string nexus = "#NEXUS\nbegin data; dimensions ntax=2 nchar=6; format datatype=dna gap=- missing=? matchchar=.;\n"
                              "matrix\na ACGT-N\nb AC.TXN\n;\nend;\n";
    const std::string protein = "#NEXUS\nbegin data; dimensions ntax=2 nchar=6; format datatype=protein gap=-;\n"
                                "matrix\na MKEL-Q\nb MKELIQ\n;\nend;\n";
    const struct {
        const char* what;
        std::string bytes;
        InputFormat format;
        bool ownMatrix;
        DataType type;
        bool lettersOnly;
    } rows[] = {
        {"NEXUS, our reader", nexus, InputFormat::Nexus, true, DataType::Dna, true},
        {"NEXUS, NCL alone", nexus, InputFormat::Nexus, false, DataType::Dna, true},
        {"PHYLIP", "2 6\na ACGT-N\nb ACXTAN\n", InputFormat::Phylip, true, DataType::Dna, true},
        {"PHYLIP, strict names", "2 6\nalpha     ACGT-N\nbeta      ACXTAN\n", InputFormat::Phylip, true,
         DataType::Dna, true},
        {"Clustal", "CLUSTAL W (1.83)\n\na ACGT-N\nb ACXTAN\n", InputFormat::Clustal, true, DataType::Dna, true},
        {"NEXUS protein", protein, InputFormat::Nexus, true, DataType::Protein, false},
        {"PHYLIP protein", "2 6\na MKEL-Q\nb MKELIQ\n", InputFormat::Phylip, true, DataType::Protein, false},
        {"Clustal protein", "CLUSTAL W (1.83)\n\na MKEL-Q\nb MKELIQ\n", InputFormat::Clustal, true,
         DataType::Protein, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto read = parseInput(row.bytes, "d", row.format, {}, row.ownMatrix, row.type);
        ASSERT_TRUE(read.ok()) << static_cast<int>(read.error().kind);
        EXPECT_EQ(read->dataset.dnaLettersOnly, row.lettersOnly);
        if (row.type == DataType::Dna) continue;
        // The same rows read as DNA: refused by the reader for the letters no DNA holds.
        std::string dna = row.bytes;
        if (const auto at = dna.find("protein"); at != std::string::npos) dna.replace(at, 7, "dna");
        EXPECT_FALSE(parseInput(dna, "d", row.format, {}, row.ownMatrix, DataType::Dna).ok());
    }
}

}  // namespace
}  // namespace trevask
