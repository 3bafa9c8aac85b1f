// The words of a group of taxa: each column's word must hold exactly the taxa that have no
// nucleotide (or the gap character) there, on both ways of filling them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gaps/taxon_bits.h"

namespace trevask {
namespace {

TEST(TaxonBits, TransposeMovesEveryBitAcrossTheDiagonal) {
    std::mt19937_64 random(11);
    std::array<std::uint64_t, 64> m{};
    for (auto& w : m) w = random();
    const auto before = m;
    transposeBits(m);
    for (unsigned i = 0; i < 64; ++i)
        for (unsigned j = 0; j < 64; ++j)
            ASSERT_EQ((m[j] >> i) & 1, (before[i] >> j) & 1) << "word " << i << " bit " << j;
}

// Groups below and above the size where filling switches from setting bits to transposing,
// sequences shorter than the window, and windows that start at column 0 and inside.
TEST(TaxonBits, WordsHoldTheTaxaOfEachColumn) {
    std::mt19937 random(5);
    const std::string alphabet = "ACGT--?nNx";
    struct Case {
        std::int32_t taxa, first, count;
        std::int64_t base, width;
    };
    for (const Case c : {Case{1, 0, 1, 0, 70}, Case{20, 3, 15, 5, 200}, Case{20, 4, 16, 0, 129},
                         Case{90, 10, 64, 33, 300}, Case{70, 64, 6, 1, 64}}) {
        SCOPED_TRACE("group of " + std::to_string(c.count) + " from column " + std::to_string(c.base));
        std::vector<std::string> sequences(static_cast<std::size_t>(c.taxa));
        for (auto& s : sequences) {
            const std::size_t length = random() % 400;
            for (std::size_t i = 0; i < length; ++i) s += alphabet[random() % alphabet.size()];
        }
        TaxonBits bits({'-', '?', 'n', 'N'});
        bits.fill(sequences, c.first, c.count, c.base, c.width);
        for (std::int64_t col = 0; col < c.width; ++col) {
            std::uint64_t notNucleotide = 0, gap = 0;
            for (std::int32_t i = 0; i < c.count; ++i) {
                const std::string& s = sequences[static_cast<std::size_t>(c.first + i)];
                const auto at = static_cast<std::size_t>(c.base + col);
                const char x = at < s.size() ? s[at] : 'A';
                notNucleotide |= std::uint64_t{x == '-' || x == '?' || x == 'n' || x == 'N'} << i;
                gap |= std::uint64_t{x == '-'} << i;
            }
            ASSERT_EQ(bits.notNucleotide()[col], notNucleotide) << "column " << c.base + col;
            ASSERT_EQ(bits.gap()[col], gap) << "column " << c.base + col;
        }
    }
}

}  // namespace
}  // namespace trevask
