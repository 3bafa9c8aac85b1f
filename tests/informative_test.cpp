// The informativeness test counts symbols in one column of the gap matrix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gaps/gap_scan.h"

namespace trevask {
namespace {

struct InformativeCase {
    const char* what;
    std::string column;  // one cell per taxon
    char present, absent, unknown;
    bool informative;
};

TEST(Informativeness, CountsPresentAndAbsentSymbols) {
    const std::vector<InformativeCase> cases = {
        {"two present and two absent", "CCAA", 'C', 'A', '-', true},
        {"one present, many absent", "CAAAAA", 'C', 'A', '-', false},
        {"all present", "CCCC", 'C', 'A', '-', false},
        {"three taxa", "CCA", 'C', 'A', '-', false},
        {"unknown cells count for neither", "CC--A", 'C', 'A', '-', false},
        {"equal present and absent symbols: two cells suffice", "XX", 'X', 'X', '-', true},
        {"unknown equal to absent counts as absent", "CC--", 'C', '-', '-', true},
        {"a symbol that is neither counts for neither", "CCXA", 'C', 'A', '-', false},
        {"two present, one absent, one unknown", "CCA-", 'C', 'A', '-', false},
    };
    for (const InformativeCase& c : cases) {
        SCOPED_TRACE(c.what);
        RunSettings s;
        s.presentSymbol = c.present;
        s.absentSymbol = c.absent;
        s.unknownSymbol = c.unknown;
        std::vector<std::string> rows;
        for (char cell : c.column) rows.push_back(std::string("x") + cell);  // gap 2 of each row
        EXPECT_EQ(isInformative(rows, static_cast<std::int32_t>(rows.size()), 1, s), c.informative);
    }
}

// The scan sets the flag from the symbols it writes; it must agree with the test above.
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
        const GapScanResult r = scanGaps(d, d.names, s);
        ASSERT_FALSE(r.gaps.empty());
        for (const GapRecord& g : r.gaps)
            EXPECT_EQ(g.informative, isInformative(r.matrix.rows, d.taxonCount, g.number - 1, s)) << g.number;
    }
}

}  // namespace
}  // namespace trevask
