// The gap scan's column loop taken literally: every column, every taxon, the five
// conditions, then the decision table for every taxon. Slow and plain on purpose: the
// fast scan is checked against it, so it shares nothing with the scan but the run ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gaps/gap_scan.h"

namespace trevask::testing {

inline GapScanResult referenceScan(const Dataset& d, const StateSymbols& symbols = {}) {
    GapScanResult r;
    const auto T = static_cast<std::size_t>(d.taxonCount);
    r.matrix.rows.assign(T, "");
    auto ch = [](const std::string& t, std::int64_t i) {
        return i < static_cast<std::int64_t>(t.size()) ? t[static_cast<std::size_t>(i)] : 'A';
    };
    auto gapLike = [&](char c) { return c == '-' || c == '?' || c == 'n' || c == 'N'; };
    for (std::int64_t p = 1; p <= d.length - 2; ++p) {
        std::vector<bool> marks(T, false);
        for (std::size_t m = 0; m < T; ++m) {
            const std::string& s1 = d.sequences[m];
            // The cheap conditions first, so that a long gap is not walked at every column.
            if (ch(s1, p) != '-' || gapLike(ch(s1, p - 1)) || marks[m]) continue;
            const std::int64_t E = gapLikeRunEnd(s1, p), G = gapRunEnd(s1, p);
            if (E != G || E >= d.length - 1) continue;
            GapRecord g;
            g.start = static_cast<std::int32_t>(p);
            g.end = static_cast<std::int32_t>(E);
            g.firstTaxon = static_cast<std::int32_t>(m);
            for (std::size_t q = 0; q < T; ++q) {
                const std::string& t = d.sequences[q];
                const std::int64_t e = gapLikeRunEnd(t, p), gg = gapRunEnd(t, p);
                char state = AbsentState;
                if (ch(t, p) == '-') {
                    if (e < E) state = AbsentState;
                    else if (e > E || gg != E || gapLike(ch(t, p - 1))) state = UnknownState;
                    else {
                        state = PresentState;
                        ++g.count;
                        marks[q] = true;
                    }
                } else if (gapLike(ch(t, p))) {
                    state = e < E ? AbsentState : UnknownState;
                }
                r.matrix.rows[q] += state;
            }
            g.informative = isInformative(r.matrix, d.taxonCount, static_cast<std::int64_t>(r.gaps.size()), symbols);
            r.gaps.push_back(g);
        }
    }
    return r;
}

}  // namespace trevask::testing
