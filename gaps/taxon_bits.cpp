#include "gaps/taxon_bits.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trevask {
namespace {

constexpr std::int64_t PrefetchAhead = 512;  // bytes: eight words of 64 columns

// The 16 bits of a byte mask, as the low bits of a word.
std::uint64_t bitsOf(int mask) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(mask)); }

}  // namespace

void transposeBits(std::array<std::uint64_t, 64>& m) {
    // Each round swaps one bit of the word index with the same bit of the bit index.
    std::uint64_t low = 0x00000000FFFFFFFFULL;  // the bit indexes with the round's bit clear
    for (unsigned j = 32; j != 0; j >>= 1, low ^= low << j) {
        for (unsigned k = 0; k < 64; k = ((k | j) + 1) & ~j) {
            const std::uint64_t t = ((m[k] >> j) ^ m[k | j]) & low;
            m[k | j] ^= t;
            m[k] ^= t << j;
        }
    }
}

TaxonBits::Rows TaxonBits::rowsOf(const std::string& s, std::int64_t from) const {
    Rows rows{0, 0};
    const auto size = static_cast<std::int64_t>(s.size());
    if (from >= size) return rows;
#if defined(__SSE2__)
    if (from + 64 <= size) {
        const __m128i gapChar = _mm_set1_epi8(chars_[0]);
        for (int i = 0; i < 4; ++i) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + from + 16 * i));
            const __m128i isGap = _mm_cmpeq_epi8(bytes, gapChar);
            __m128i any = isGap;
            for (std::size_t c = 1; c < chars_.size(); ++c)
                any = _mm_or_si128(any, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(chars_[c])));
            const auto shift = static_cast<unsigned>(16 * i);
            rows.gap |= bitsOf(_mm_movemask_epi8(isGap)) << shift;
            rows.notNucleotide |= bitsOf(_mm_movemask_epi8(any)) << shift;
        }
        return rows;
    }
#endif
    for (std::int64_t j = 0; j < 64 && from + j < size; ++j) {
        const char x = s[static_cast<std::size_t>(from + j)];
        bool any = false;
        for (const char c : chars_) any |= x == c;
        rows.notNucleotide |= std::uint64_t{any} << j;
        rows.gap |= std::uint64_t{x == chars_[0]} << j;
    }
    return rows;
}

// A whole group: the taxa's rows of each 64 columns, turned into the columns' words.
void TaxonBits::fillByTransposing(const std::vector<std::string>& sequences, std::int32_t first, std::int32_t count,
                                  std::int64_t base, std::size_t words) {
    std::array<std::uint64_t, 64> notNucleotide{}, gap{};
    for (std::size_t w = 0; w < words; ++w) {
        const std::int64_t from = base + static_cast<std::int64_t>(64 * w);
        for (std::int32_t i = 0; i < count; ++i) {
            const std::string& s = sequences[static_cast<std::size_t>(first + i)];
            // 64 sequences at once are more streams than the processor fetches ahead by itself.
            if (const auto ahead = static_cast<std::size_t>(from + PrefetchAhead); ahead < s.size())
                __builtin_prefetch(s.data() + ahead);
            const Rows rows = rowsOf(s, from);
            notNucleotide[static_cast<std::size_t>(i)] = rows.notNucleotide;
            gap[static_cast<std::size_t>(i)] = rows.gap;
        }
        transposeBits(notNucleotide);
        transposeBits(gap);
        for (std::size_t j = 0; j < 64; ++j) {
            notNucleotide_[64 * w + j] = notNucleotide[j];
            gap_[64 * w + j] = gap[j];
        }
        notNucleotide.fill(0);
        gap.fill(0);
    }
}

// A few taxa: only the columns that hold no nucleotide get a bit, a transposition would
// cost the same for a group of two as for one of 64.
void TaxonBits::fillBySettingBits(const std::vector<std::string>& sequences, std::int32_t first, std::int32_t count,
                                  std::int64_t base, std::size_t words) {
    notNucleotide_.assign(notNucleotide_.size(), 0);
    gap_.assign(gap_.size(), 0);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string& s = sequences[static_cast<std::size_t>(first + i)];
        const std::uint64_t bit = std::uint64_t{1} << i;
        for (std::size_t w = 0; w < words; ++w) {
            Rows rows = rowsOf(s, base + static_cast<std::int64_t>(64 * w));
            for (; rows.notNucleotide != 0; rows.notNucleotide &= rows.notNucleotide - 1)
                notNucleotide_[64 * w + static_cast<std::size_t>(__builtin_ctzll(rows.notNucleotide))] |= bit;
            for (; rows.gap != 0; rows.gap &= rows.gap - 1)
                gap_[64 * w + static_cast<std::size_t>(__builtin_ctzll(rows.gap))] |= bit;
        }
    }
}

void TaxonBits::fill(const std::vector<std::string>& sequences, std::int32_t first, std::int32_t count,
                     std::int64_t base, std::int64_t width) {
    constexpr std::int32_t FewTaxa = 16;
    const auto words = static_cast<std::size_t>((width + 63) / 64);
    notNucleotide_.resize(64 * words);
    gap_.resize(64 * words);
    if (count < FewTaxa)
        fillBySettingBits(sequences, first, count, base, words);
    else
        fillByTransposing(sequences, first, count, base, words);
}

}  // namespace trevask
