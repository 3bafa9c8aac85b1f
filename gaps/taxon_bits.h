// The columns of a group of up to 64 taxa as words of taxa: one word per column for the
// taxa with no nucleotide there and one for those with the gap character. A gap's state
// for the whole group then comes from the words of its columns.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace trevask {

class TaxonBits {
public:
    static constexpr std::int32_t GroupSize = 64;

    // `notNucleotide` holds the characters that are no nucleotide, the gap character first.
    explicit TaxonBits(const std::array<char, 4>& notNucleotide) : chars_(notNucleotide) {}

    // Maps columns [base, base + width) of sequences [first, first + count), count at most
    // GroupSize: bit i of a word stands for taxon first + i. Columns past a sequence's end
    // map as nucleotides.
    void fill(const std::vector<std::string>& sequences, std::int32_t first, std::int32_t count, std::int64_t base,
              std::int64_t width);

    // Word c of each map stands for column base + c.
    const std::uint64_t* notNucleotide() const { return notNucleotide_.data(); }
    const std::uint64_t* gap() const { return gap_.data(); }

private:
    // The two bit rows of one taxon over the 64 columns from `from`: bit j is column from + j.
    struct Rows {
        std::uint64_t notNucleotide, gap;
    };
    Rows rowsOf(const std::string& s, std::int64_t from) const;
    void fillByTransposing(const std::vector<std::string>& sequences, std::int32_t first, std::int32_t count,
                           std::int64_t base, std::size_t words);
    void fillBySettingBits(const std::vector<std::string>& sequences, std::int32_t first, std::int32_t count,
                           std::int64_t base, std::size_t words);

    std::array<char, 4> chars_;
    std::vector<std::uint64_t> notNucleotide_, gap_;
};

// Transposes a 64 x 64 bit matrix in place: bit j of word i becomes bit i of word j.
void transposeBits(std::array<std::uint64_t, 64>& m);

}  // namespace trevask
