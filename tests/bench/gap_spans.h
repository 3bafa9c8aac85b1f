// An independent reading of an alignment's codable gaps, for checking generated data
// and the scan against each other: a run of '-' with a nucleotide on both sides that
// neither touches the first nor the last column.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trevask::testing {

struct Span {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool operator==(const Span&) const = default;
    auto operator<=>(const Span&) const = default;
};

inline bool isGapLike(char c) { return c == '-' || c == '?' || c == 'n' || c == 'N'; }

// The bounded gap runs of one sequence, in column order.
inline std::vector<Span> boundedGaps(std::string_view s) {
    std::vector<Span> spans;
    const auto length = static_cast<std::int64_t>(s.size());
    for (std::int64_t p = 1; p < length - 1; ++p) {
        if (s[p] != '-' || s[p - 1] == '-') continue;
        std::int64_t e = p;
        while (e + 1 < length && s[e + 1] == '-') ++e;
        if (e <= length - 2 && !isGapLike(s[p - 1]) && !isGapLike(s[e + 1])) spans.push_back({p, e});
        p = e;
    }
    return spans;
}

}  // namespace trevask::testing
