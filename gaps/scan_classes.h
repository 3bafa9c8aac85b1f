// The character classes of the gap scan and the walks over runs of one character that
// finding and coding the gaps share.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gaps/coding.h"

namespace trevask::scanning {

enum CharClass : unsigned char { Nucleotide = 0, GapCharacter = 1, NucleotideOrGap = 2 };

// The class of every byte; the position just past a sequence's end reads as a nucleotide.
struct Classes {
    char gap;
    std::array<char, 4> notNucleotide;  // the gap character and the nucleotide-or-gap ones
    std::array<unsigned char, 256> of{};

    explicit Classes(const GapClasses& c)
        : gap(c.gap), notNucleotide{c.gap, c.nucleotideOrGap[0], c.nucleotideOrGap[1], c.nucleotideOrGap[2]} {
        for (const char x : c.nucleotideOrGap) of[static_cast<unsigned char>(x)] = NucleotideOrGap;
        of[static_cast<unsigned char>(c.gap)] = GapCharacter;
    }
    unsigned char at(std::string_view s, std::int64_t i) const {
        if (i >= static_cast<std::int64_t>(s.size())) return Nucleotide;
        return of[static_cast<unsigned char>(s[static_cast<std::size_t>(i)])];
    }
};

inline constexpr std::uint64_t Ones = 0x0101010101010101ULL;

// The first column at or after `from` (and before `to`) that does not hold `c`, or `to`.
// Long runs, such as a gap over most of a sequence, are passed eight bytes at a time.
inline std::int64_t runStop(const char* s, std::int64_t from, std::int64_t to, char c) {
    const std::uint64_t pattern = Ones * static_cast<unsigned char>(c);
    std::int64_t q = from;
    for (; q + 8 <= to; q += 8) {
        std::uint64_t word;
        std::memcpy(&word, s + q, sizeof word);
        if (const std::uint64_t differ = word ^ pattern) return q + __builtin_ctzll(differ) / 8;
    }
    while (q < to && s[q] == c) ++q;
    return q;
}

// The first column in [from, to) that holds `c`, or `to`; 64 bytes at a time, without a
// call per hit, as gaps may stand a few columns apart.
inline std::int64_t nextOf(const char* s, std::int64_t from, std::int64_t to, char c) {
    std::int64_t p = from;
#if defined(__SSE2__)
    const __m128i pattern = _mm_set1_epi8(c);
    for (; p + 64 <= to; p += 64) {
        std::uint64_t mask = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p + 16 * i));
            const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern)));
            mask |= static_cast<std::uint64_t>(bits) << (16 * i);
        }
        if (mask != 0) return p + __builtin_ctzll(mask);
    }
#endif
    if (p >= to) return to;
    const void* hit = std::memchr(s + p, c, static_cast<std::size_t>(to - p));
    return hit ? static_cast<const char*>(hit) - s : to;
}

// Last column of the run of gap characters that starts at p + 1, or p.
inline std::int64_t gapEnd(std::string_view s, std::int64_t p, char gap) {
    const auto n = static_cast<std::int64_t>(s.size());
    return p + 1 >= n || p + 1 < 0 ? p : runStop(s.data(), p + 1, n, gap) - 1;
}

// Last column of the run of gap-like characters that starts at p + 1, or p: runs of
// one character at a time, until a nucleotide.
inline std::int64_t gapLikeEnd(std::string_view s, std::int64_t p, const Classes& classes) {
    const auto n = static_cast<std::int64_t>(s.size());
    if (p + 1 < 0) return p;
    std::int64_t q = p + 1;
    while (q < n && classes.of[static_cast<unsigned char>(s[static_cast<std::size_t>(q)])] != Nucleotide)
        q = runStop(s.data(), q, n, s[static_cast<std::size_t>(q)]);
    return q - 1;
}

// Words of a group of taxa cover the columns of a range and this many more: gaps up to
// this long are coded from them; the longer ones, rare, by walking each taxon's runs,
// which visits each column of a taxon once.
inline constexpr std::int64_t WordGap = 256;

// The columns a group's words hold for the range [from, to), from column from - 1: the
// column before the range, the range, and WordGap + 1 past it.
inline std::int64_t wordColumns(std::int64_t from, std::int64_t to) { return to - from + WordGap + 2; }

}  // namespace trevask::scanning
