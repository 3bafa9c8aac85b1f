// The complete NEXUS file: regions, the header line, FORMAT, the cut and the blocks.
#include <gtest/gtest.h>

#include <string>

#include "core/coder.h"
#include "nexus/nexus_file.h"
#include "writers/paup_file.h"
#include "support/files.h"
#include "support/time.h"

namespace trevask {
namespace {

// The whole file built in memory from dataset texts, as the run builds it on disk.
std::string nexusOf(const std::vector<std::pair<std::string, std::string>>& files, const RunSettings& s) {
    // Collects the dataset blocks as each dataset is coded. The finished file can't be written
    // yet, because its header holds totals over all the datasets, such as NCHAR.
    StringSink firstPass;
    Coder coder(s, 1);
    PaupBlocks blocks(firstPass, paupOptionsOf(s));
    for (const auto& [path, text] : files) {
        // Coding a dataset hands its sequences to the blocks through the callback, during the call
        // to add; what the coding returns is written by addDataset afterwards. Both go to the same
        // sink, so each dataset must be finished before the next one starts.
        const Result<DatasetCoding, Refusal> coding = coder.add(
            parseDataset(text, path), [&](const CodedRun& run, const Dataset& taken) { (void)blocks.addSequences(run, taken); });
        EXPECT_TRUE(coding.ok());
        EXPECT_TRUE(blocks.addDataset(coder.run(), coding.value()).ok());
    }
    StringSink out;
    // The time is a fixed one, so that the text can be compared whole with a golden file on every
    // run.
    writeNexusFile(out, coder.run(), firstPass.text(), paupOptionsOf(s), testing::goldenTime());
    return out.text();
}

// The paths only name the datasets; the texts come from the test data folder, so no such drive or
// directory has to exist.
std::vector<std::pair<std::string, std::string>> workedExample() {
    return {{"C:\\data\\gene1.fas", testing::readFile(TREVASK_TEST_DATA "/gene1.fas")},
            {"C:\\data\\gene2.fas", testing::readFile(TREVASK_TEST_DATA "/gene2.fas")}};
}

TEST(NexusFile, TwoDatasetsWithGapsAndOutgroupMatchTheGoldenFile) {
    RunSettings s;
    s.outgroupCount = 2;
    EXPECT_EQ(nexusOf(workedExample(), s),
              testing::readFile(TREVASK_TEST_DATA "/expected/two_datasets_gaps_outgroup.nex"));
}

TEST(NexusFile, TwoDatasetsWithoutGapsMatchTheGoldenFile) {
    RunSettings s;
    s.codeGaps = false;
    EXPECT_EQ(nexusOf(workedExample(), s), testing::readFile(TREVASK_TEST_DATA "/expected/two_datasets_no_gaps.nex"));
}

// An absent symbol of '0' brings in SYMBOLS="0 1", while 'A' leaves it out. An unknown symbol of
// 'N' becomes MISSING=N, but '-' and '?' both give MISSING=?. The second and third cases differ in
// their present symbol and still share one line.
TEST(NexusFile, FormatLineDependsOnAbsentAndUnknownOnly) {
    struct Case {
        char absent, unknown, present;
        const char* line;
    };
    const std::vector<Case> cases = {
        {'A', '-', 'C', "\tFORMAT MISSING=? DATATYPE=DNA GAP=- INTERLEAVE;\n"},
        {'0', '-', 'C', "\tFORMAT MISSING=? DATATYPE=DNA GAP=- INTERLEAVE SYMBOLS=\"0 1\";\n"},
        {'0', '?', '1', "\tFORMAT MISSING=? DATATYPE=DNA GAP=- INTERLEAVE SYMBOLS=\"0 1\";\n"},
        {'A', 'N', 'C', "\tFORMAT MISSING=N DATATYPE=DNA GAP=- INTERLEAVE;\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        RunSettings s;
        s.absentSymbol = c.absent;
        s.unknownSymbol = c.unknown;
        s.presentSymbol = c.present;
        EXPECT_NE(nexusOf({{"f", ">a\nAC\n"}}, s).find(c.line), std::string::npos);
    }
}

// Each call gives a dataset's index, its columns and its coded gaps. 12 columns and 2 gaps take
// 1-12 and 13-14, so the next dataset starts at 15. With no gaps the range ends one before it
// starts, as in 125-124, and the next dataset starts at 125 with no column lost.
TEST(NexusFile, RegionsFollowOneAnother) {
    std::vector<RegionRange> r;
    recordRegionRange(r, 0, 12, 2);
    recordRegionRange(r, 1, 8, 2);
    recordRegionRange(r, 2, 100, 0);
    recordRegionRange(r, 3, 5, 1);
    const std::vector<std::array<std::int64_t, 4>> expected = {
        {1, 12, 13, 14}, {15, 22, 23, 24}, {25, 124, 125, 124}, {125, 129, 130, 130}};
    ASSERT_EQ(r.size(), expected.size());
    for (std::size_t k = 0; k < r.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ((std::array<std::int64_t, 4>{r[k].nucStart, r[k].nucEnd, r[k].gapStart, r[k].gapEnd}), expected[k]);
    }
}

// The first dataset fills columns 1-100 and has no gaps, hence 101-100. The second takes 101-103
// and its one gap 104, which is the NCHAR expected.
TEST(NexusFile, DatasetWithoutGapsKeepsItsEmptyGapRange) {
    const std::string text = nexusOf({{"a", ">x\n" + std::string(100, 'A') + "\n"}, {"b", ">x\nA-A\n"}}, RunSettings{});
    EXPECT_NE(text.find("\tcharset region1_gaps = 101-100;\n\tcharset region2_nuc = 101-103;\n"), std::string::npos);
    EXPECT_NE(text.find("NCHAR=104;"), std::string::npos);
}

// With the flag set, everything after the last ']' is dropped; without it the text stays as it is,
// trailing line ends included. Empty text gives empty text.
TEST(NexusFile, MatrixEndsAtTheLastBracket) {
    EXPECT_EQ(matrixText("[a]\nrow\n[b ]\n\n\n", true), "[a]\nrow\n[b ]");
    EXPECT_EQ(matrixText("[a]\nrow\n\n\n", false), "[a]\nrow\n\n\n");
    EXPECT_EQ(matrixText("", true), "");
    // The last dataset without gaps: the cut stops at its list heading.
    const std::string text = nexusOf({{"f", ">a\nACGT\n"}}, RunSettings{});
    EXPECT_NE(text.find("first occurrence]\n;\nEND;"), std::string::npos) << text;
}

TEST(NexusFile, OutgroupNamesTheFirstTaxa) {
    // A null line stands for a count that must leave out the whole PAUP block: zero and negative
    // counts alike.
    const std::vector<std::pair<int, const char*>> cases = {
        {1, "\toutgroup Alpha;\n"}, {4, "\toutgroup Alpha Beta Gamma Delta;\n"}, {0, nullptr}, {-3, nullptr}};
    for (const auto& [count, line] : cases) {
        SCOPED_TRACE(count);
        RunSettings s;
        s.outgroupCount = count;
        const std::string text = nexusOf(workedExample(), s);
        if (line) {
            EXPECT_NE(text.find(std::string("BEGIN PAUP;\n\tSet INCREASE=AUTO;\n") + line + "END;\n\n\n"), std::string::npos);
        } else {
            EXPECT_EQ(text.find("BEGIN PAUP;"), std::string::npos);
        }
    }
}

// A gap's columns and defining taxon are kept in 32 bits: a dataset beyond that is
// refused with its sizes, not coded with numbers cut short. Without gap coding it is no
// concern of the gaps.
TEST(Coder, RefusesADatasetTooLargeToCode) {
    // The rows stay four letters long and only the stated length is raised, so the limit is tested
    // without allocating gigabytes. The limit is 2147483647, the largest signed 32-bit number, and
    // one more is refused.
    Dataset huge = parseDataset(">a\nACGT\n>b\nACGT\n", "huge.fas");
    huge.length = MaxCodedColumns + 1;  // as if: only the sizes are looked at before the lengths
    RunSettings s;
    const Result<DatasetCoding, Refusal> refused = Coder(s, 1).add(huge);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message.find("huge.fas has 2147483648 columns"), std::string::npos)
        << refused.error().message;
    s.codeGaps = false;
    // Still refused, since the rows don't have the stated length, but the message must not speak
    // of the gap limit.
    const Result<DatasetCoding, Refusal> uncoded = Coder(s, 1).add(huge);
    ASSERT_FALSE(uncoded.ok());
    EXPECT_EQ(uncoded.error().message.find("gaps can be coded"), std::string::npos) << "refused for its lengths";
}

// The day is "01", where asctime would pad it with a blank. The 4 passed to makeTime is the
// weekday counted from Sunday as 0, so Thursday.
TEST(TimeText, IsTwentyFourCharactersWithAZeroPaddedDay) {
    EXPECT_EQ(localTimeText(testing::goldenTime()), "Mon Mar 01 09:05:07 2010");
    const std::tm t = testing::makeTime(2026, 12, 31, 4, 23, 59, 59);
    EXPECT_EQ(localTimeText(t), "Thu Dec 31 23:59:59 2026");
    EXPECT_EQ(localTimeText(t).size(), 24u);
}

}  // namespace
}  // namespace trevask
