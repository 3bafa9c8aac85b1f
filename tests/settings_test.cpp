// The settings record starts with the values users see in the windows; symbols are checked.
#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"

namespace trevask {
namespace {

TEST(RunSettings, StartWithTheInitialValues) {
    const RunSettings s;
    EXPECT_EQ(s.version, "v1.2");
    EXPECT_EQ(s.fileCount, 0);
    EXPECT_EQ(s.outgroupCount, 0);
    EXPECT_TRUE(s.codeGaps);
    EXPECT_EQ(s.gapChar, '-');
    // Compared as text in a fixed order, so reordering the list fails here as well.
    EXPECT_EQ(std::string(s.nucleotideOrGapChars.begin(), s.nucleotideOrGapChars.end()), "?nN");
    EXPECT_EQ(std::string({s.presentSymbol, s.absentSymbol, s.unknownSymbol}), "CA-");
}

TEST(SymbolProblem, RefusesWhatCannotStandInTheOutput) {
    struct Case {
        std::string text;
        bool accepted;
    };
    // Whole text is judged, not only its first byte: "CT" passes, but " C" does not. A lone 0xC3,
    // or one followed by x, counts as a one-byte character, while 0xC3 0xA9 is a single two-byte
    // UTF-8 character and is refused.
    const std::vector<Case> cases = {
        {"C", true},         {"CT", true},        {"1", true},       {"?", true},        {"\xb5", true},
        {"\xc3", true},      {"\xc3x", true},     {"", false},       {" ", false},       {" C", false},
        {"\t", false},       {"\n", false},       {"\x7f", false},   {std::string(1, '\0'), false},
        {"\xc3\xa9", false}, {"\xe2\x82\xac", false}, {";", false},    {"[", false},      {"]", false},
        {"'", false},        {"\"", false},       {"-", true},       {"*", true},
        {"(", false},        {")", false},        {"{", false},      {"}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(!symbolProblem(c.text).has_value(), c.accepted);
    }
    // The reason is part of the contract: it names the character and says what it does in NEXUS.
    EXPECT_EQ(symbolProblem(";"), "a gap-state symbol must not be ;, which ends or quotes text in a NEXUS file");
    EXPECT_EQ(symbolProblem("("),
              "a gap-state symbol must not be (, which opens or closes a set of states in a NEXUS matrix");
    // Only the two-byte character is quoted, without the t that follows it.
    EXPECT_EQ(symbolProblem("\xc3\xa9t"), "a gap-state symbol must be a one-byte character, not '\xc3\xa9'");
}

}  // namespace
}  // namespace trevask
