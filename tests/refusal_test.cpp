// The search for two taxa with the same name, on datasets far larger than a hand-written
// file: the first pair in file order must be named, whatever the table's collisions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/refusal.h"
#include "input/dataset.h"

namespace trevask {
namespace {

Dataset withNames(std::vector<std::string> names) {
    Dataset dataset;
    dataset.path = "many.fas";
    dataset.names = std::move(names);
    dataset.sequences.assign(dataset.names.size(), "ACGT");
    dataset.taxonCount = static_cast<std::int32_t>(dataset.names.size());
    dataset.length = 4;
    return dataset;
}

std::vector<std::string> distinctNames(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back("Taxon_" + std::to_string(i));
    return names;
}

std::string twinsText(std::size_t first, const std::string& firstName, std::size_t later, const std::string& laterName) {
    return "ERROR: two taxa of many.fas have the same name, which NEXUS readers refuse: taxon " +
           std::to_string(first + 1) + " (" + firstName + ") and taxon " + std::to_string(later + 1) + " (" +
           laterName + ")";
}

TEST(SameNames, ManyDistinctNamesPassEvenWhenTheyDifferOnlyInTheirLastLetters) {
    std::vector<std::string> names = distinctNames(100'000);
    for (char c = 'a'; c <= 'z'; ++c) names.push_back(std::string("Zz") + c);
    EXPECT_FALSE(sameNames(withNames(names)));
}

TEST(SameNames, TheFirstPairInFileOrderIsNamedAmongManyNames) {
    struct Twin {
        const char* what;
        std::size_t first, later;
        const char* laterName;  // the later one's spelling
    };
    const std::vector<Twin> cases{
        {"the last name repeats the first", 0, 59'999, "taxon_0"},
        {"neighbours deep in the list", 41'000, 41'001, "TAXON_41000"},
        {"far apart, the same spelling", 10, 20'000, "Taxon_10"},
    };
    for (const Twin& twin : cases) {
        SCOPED_TRACE(twin.what);
        std::vector<std::string> names = distinctNames(60'000);
        names[twin.later] = twin.laterName;
        // A pair that starts earlier but ends later: not the one named.
        names.push_back("Taxon_5");
        const auto refused = sameNames(withNames(names));
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->message, twinsText(twin.first, names[twin.first], twin.later, twin.laterName));
    }
}

}  // namespace
}  // namespace trevask

namespace trevask {
namespace {

// The file's own name leads, its folder follows on a line of its own; texts about no
// file of the run stay as they are.
TEST(FileFirstText, LeadsWithTheFilesNameAndPutsItsFolderBelow) {
    const std::string folder = "/home/me/" + std::string(150, 'l') + "/loci";
    const std::vector<std::string> paths = {folder + "/locus_1.fas", folder + "/locus_3.fas", "/out/study.nex",
                                            "/out/study.phy", "typed.fas"};
    struct Case {
        std::string message, subject, reason, expected;
    };
    const Case cases[] = {
        {TaxaVaryText, folder + "/locus_3.fas", "", "locus_3.fas: " + std::string(TaxaVaryText) + "\nFolder: " + folder},
        {FileNotFoundText, folder + "/locus_3.fas", "permission denied",
         "locus_3.fas: file not found: permission denied\nFolder: " + folder},
        {FileNotFoundText, "typed.fas", "", "typed.fas: file not found"},
        {FileNotFoundText, "/locus.fas", "", "locus.fas: file not found\nFolder: /"},
        {FileNotFoundText, "an empty path as dataset 2", "", "file not found: an empty path as dataset 2"},
        // The first path named, the longest one that starts there (study.phy, not a prefix).
        {"the file /out/study.phy holds a dataset; it is not " + folder + "/locus_1.fas", "", "",
         "the file study.phy holds a dataset; it is not " + folder + "/locus_1.fas\nFolder: /out"},
        {"ERROR: " + folder + "/locus_1.fas: line 3: the byte 0x00", "", "",
         "ERROR: locus_1.fas: line 3: the byte 0x00\nFolder: " + folder},
        {"no datasets are listed: add at least one dataset file", "", "",
         "no datasets are listed: add at least one dataset file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(fileFirstText(c.message, c.subject, c.reason, paths), c.expected);
    }
}

}  // namespace
}  // namespace trevask
