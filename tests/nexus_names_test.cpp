// Names and paths as they go into NEXUS files: quoted where NEXUS would split them,
// and never ending a comment early.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/coder.h"
#include "nexus/block_writer.h"
#include "nexus/nexus_file.h"
#include "nexus/nexus_names.h"

namespace trevask {
namespace {

// Checks how names and paths are made fit for NEXUS text: a name must stay one token, and text
// inside a comment must not upset its brackets. The first two tests hand tables of strings
// straight to the name functions. The other two move datasets into a Coder and look at what comes
// out, in the run's names, in the written block and in the PAUP tail.
TEST(NexusNames, QuotedOnlyWhereNexusWouldSplitThem) {
    // A quote inside a name is doubled and the whole is then enclosed, so a name of two quotes is
    // written as six. The name with a zero byte gives its length, as a plain literal would end at
    // that byte.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Homo_sapiens", "Homo_sapiens"},
        {"AT3G01234.1", "AT3G01234.1"},
        {"Rana#2|x?&@!%^$~", "Rana#2|x?&@!%^$~"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {std::string("b\0", 2), std::string("b\0", 2)},
        {"", ""},
        {"uce-553_Genus", "'uce-553_Genus'"},
        {"AT3G01234-CDS", "'AT3G01234-CDS'"},
        {"O'Brien", "'O''Brien'"},
        {"''", "''''''"},
        {"a;b", "'a;b'"},
        {"a(b)", "'a(b)'"},
        {"a b", "'a b'"},
        {"x[1]", "'x[1]'"},
        {"a+b<c>d=e*f/g\\h,i:j", "'a+b<c>d=e*f/g\\h,i:j'"},
        {"{a}\"b\"`c`", "'{a}\"b\"`c`'"},
    };
    for (const auto& [name, written] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(nexusName(name), written);
        // The length is computed apart from the text, so both must agree or the columns sized by
        // it would shift.
        EXPECT_EQ(nexusNameLength(name), written.size());
        EXPECT_EQ(needsNexusQuotes(name), name != written);
    }
}

TEST(NexusNames, LineBreaksBecomeUnderscoresAndCommentsEndWhereTheyShould) {
    // Each control character becomes one underscore, while the plain blank before g stays.
    EXPECT_EQ(oneLineName("a\tb\nc\rd\ve\ff g"), "a_b_c_d_e_f g");
    // Balanced brackets stay because NEXUS comments nest. Unpaired ones become parentheses, and in
    // a]b[c both do, since the counts match but the order does not.
    const std::vector<std::pair<std::string, std::string>> comments = {
        {"genes.nex:rbcL", "genes.nex:rbcL"},
        {"my data [v2]/gene (1) [final].fas", "my data [v2]/gene (1) [final].fas"},  // nested comments
        {"m.nex:gene]1", "m.nex:gene)1"},
        {"m.nex:[a", "m.nex:(a"},
        {"m.nex:a]b[c", "m.nex:a)b(c"},
        {"dir\nx.fas", "dir_x.fas"},
    };
    for (const auto& [text, safe] : comments) EXPECT_EQ(commentText(text), safe) << text;
}

// The PAUP file's rows, gap rows, gap list and outgroup all name a taxon by one token,
// and the name column makes room for the quotes.
TEST(NexusNames, ThePaupFileQuotesNamesEverywhereItWritesThem) {
    RunSettings settings;
    settings.outgroupCount = 2;
    Coder coder(settings, 1);
    Dataset d;
    // The lone ] would close the Datafile comment early if it were written as it stands.
    d.path = "genes.nex:cox]1";
    d.names = {"uce-553_Genus", "O'Brien", "Homo"};
    d.sequences = {"A--T", "AC-T", "ACGT"};
    d.taxonCount = 3;
    d.length = 4;
    const Result<DatasetCoding, Refusal> coding = coder.add(std::move(d));
    ASSERT_TRUE(coding.ok());
    StringSink out;
    writeDatasetBlock(out, coder.run(), coding.value(), stateSymbolsOf(settings));
    const std::string block = out.text();
    // uce-553_Genus has 13 characters and its quotes make 15, the longest written name; O'Brien
    // takes 10.
    EXPECT_EQ(coder.run().nameWidth, 15u);
    EXPECT_NE(block.find("[Datafile: genes.nex:cox)1]\n"), std::string::npos) << block;
    // Three blanks follow the widest name, so the cells of all three rows start after 18
    // characters.
    EXPECT_NE(block.find("\n'uce-553_Genus'   A--T\n'O''Brien'        AC-T\nHomo              ACGT\n"),
              std::string::npos)
        << block;
    // The aligned row of this taxon starts with A, so this match has to come from another row.
    EXPECT_NE(block.find("\n'uce-553_Genus'   C"), std::string::npos) << block;
    EXPECT_NE(block.find("'uce-553_Genus' ]\n"), std::string::npos) << block;
    const std::string tail = nexusTail(coder.run(), paupOptionsOf(settings));
    EXPECT_NE(tail.find("outgroup 'uce-553_Genus' 'O''Brien';"), std::string::npos) << tail;
}

TEST(NexusNames, TheRunsNamesHoldNoLineBreak) {
    const RunSettings settings;
    Coder coder(settings, 1);
    Dataset d;
    d.path = "x.nex";
    d.names = {"Pan\ttroglodytes", "Homo\r\nsapiens"};
    d.sequences = {"ACGT", "ACGT"};
    d.taxonCount = 2;
    d.length = 4;
    const auto added = coder.add(std::move(d));
    ASSERT_TRUE(added.ok()) << added.error().message;
    // Characters are replaced one for one, so CR LF leaves two underscores.
    EXPECT_EQ(coder.run().names, (std::vector<std::string>{"Pan_troglodytes", "Homo__sapiens"}));
}

}  // namespace
}  // namespace trevask
