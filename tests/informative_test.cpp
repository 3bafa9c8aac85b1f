// The informativeness test counts the symbols that one column of the gap matrix shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "gaps/gap_scan.h"

namespace trevask {
namespace {

struct InformativeCase {
    const char* what;
    std::string column;  // one state per taxon: 1 present, 0 absent, ? unknown
    char present, absent, unknown;
    bool informative;
};

TEST(Informativeness, CountsPresentAndAbsentSymbols) {
    const std::vector<InformativeCase> cases = {
        {"two present and two absent", "1100", 'C', 'A', '-', true},
        {"one present, many absent", "100000", 'C', 'A', '-', false},
        {"all present", "1111", 'C', 'A', '-', false},
        {"three taxa", "110", 'C', 'A', '-', false},
        {"unknown cells count for neither", "11??0", 'C', 'A', '-', false},
        {"equal present and absent symbols: two cells suffice", "10", 'X', 'X', '-', true},
        {"unknown shown as the absent symbol counts as absent", "11??", 'C', '-', '-', true},
        {"unknown shown as the present symbol counts as present", "1?00", 'C', 'A', 'C', true},
        {"two present, one absent, one unknown", "110?", 'C', 'A', '-', false},
    };
    for (const InformativeCase& c : cases) {
        SCOPED_TRACE(c.what);
        GapMatrix matrix;
        for (char cell : c.column) matrix.rows.push_back(std::string("0") + cell);  // gap 2 of each row
        const StateSymbols symbols{c.present, c.absent, c.unknown};
        EXPECT_EQ(isInformative(matrix, static_cast<std::int32_t>(matrix.rows.size()), 1, symbols), c.informative);
    }
}

// The scan sets the flag from the symbols the states are shown as; it must agree with the test above.
TEST(Informativeness, ScanFlagsAgreeWithTheMatrixColumn) {
    Dataset d;
    d.sequences = {"AC--GT", "AC--GT", "ACAAGT", "ACAAGT", "A----T", "ACA-GT"};
    d.names = {"a", "b", "c", "d", "e", "f"};
    d.taxonCount = 6;
    d.length = 6;
    for (const std::string symbols : {"CA-", "10?", "CC-", "CA?", "C-A", "AA-"}) {
        SCOPED_TRACE(symbols);
        RunSettings s;
        s.presentSymbol = symbols[0];
        s.absentSymbol = symbols[1];
        s.unknownSymbol = symbols[2];
        const GapScanResult r = scanGaps(d, ScanOptions{gapClassesOf(s), stateSymbolsOf(s), 1, {}});
        ASSERT_FALSE(r.gaps.empty());
        for (std::size_t k = 0; k < r.gaps.size(); ++k)
            EXPECT_EQ(r.gaps[k].informative,
                      isInformative(r.matrix, d.taxonCount, static_cast<std::int64_t>(k), stateSymbolsOf(s)))
                << "gap " << k + 1;
    }
}

}  // namespace
}  // namespace trevask
