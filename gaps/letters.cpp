#include "gaps/letters.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/parallel.h"

namespace trevask {
namespace {

constexpr std::array<char, 9> NonDna = {'e', 'f', 'i', 'j', 'l', 'o', 'p', 'q', 'z'};

// Below this many bytes a search takes no more threads.
constexpr std::int64_t ParallelBytes = std::int64_t{1} << 22;

// The first column of s[0, n) that holds such a letter, or n. Sixteen bytes at a time:
// the letter's case is folded by setting bit 0x20, which only the two cases of a letter
// share among the bytes that can match.
std::int64_t firstIn(const char* s, std::int64_t n) {
    std::int64_t p = 0;
#if defined(__SSE2__)
    const __m128i fold = _mm_set1_epi8(0x20);
    for (; p + 16 <= n; p += 16) {
        const __m128i bytes = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p)), fold);
        __m128i hit = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(NonDna[0]));
        for (std::size_t k = 1; k < NonDna.size(); ++k)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(NonDna[k])));
        if (const int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; p < n; ++p)
        if (isNonDnaLetter(s[p])) return p;
    return n;
}

}  // namespace

bool isNonDnaLetter(char c) {
    const char folded = static_cast<char>(c | 0x20);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
               ? std::find(NonDna.begin(), NonDna.end(), folded) != NonDna.end()
               : false;
}

std::optional<ForeignLetter> firstNonDnaLetter(const Dataset& dataset, unsigned threads) {
    if (dataset.dnaLettersOnly) return std::nullopt;  // the reader saw every byte
    const std::size_t taxa = dataset.sequences.size();
    const std::int64_t bytes = static_cast<std::int64_t>(taxa) * dataset.length;
    const std::size_t pieces = bytes < ParallelBytes ? 1 : std::min<std::size_t>(taxa, 4 * threadCount(threads));
    // Each piece, a run of taxa, finds its own first letter; the earliest piece's wins.
    std::vector<std::optional<ForeignLetter>> found(pieces);
    runParallel(pieces, threads, [&](std::size_t piece) {
        const std::size_t from = taxa * piece / pieces, to = taxa * (piece + 1) / pieces;
        for (std::size_t i = from; i < to; ++i) {
            const std::string& s = dataset.sequences[i];
            const auto n = static_cast<std::int64_t>(s.size());
            if (const std::int64_t at = firstIn(s.data(), n); at < n) {
                found[piece] = ForeignLetter{i, at, s[static_cast<std::size_t>(at)]};
                return;
            }
        }
    }, [] {});
    for (const auto& letter : found)
        if (letter) return letter;
    return std::nullopt;
}

}  // namespace trevask
