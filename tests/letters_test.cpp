// Letters that no DNA holds, found in a dataset read as DNA.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gaps/letters.h"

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

}  // namespace
}  // namespace trevask
