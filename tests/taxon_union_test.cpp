// The union of taxa matched by name, and the rows of a dataset put in its order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/taxon_union.h"

namespace trevask {
namespace {

Dataset dataset(std::vector<std::string> names, std::vector<std::string> sequences) {
    Dataset d;
    d.path = "d.fas";
    d.taxonCount = static_cast<std::int32_t>(names.size());
    d.length = sequences.empty() ? 0 : static_cast<std::int64_t>(sequences[0].size());
    d.names = std::move(names);
    d.sequences = std::move(sequences);
    return d;
}

TEST(TaxonUnion, KeepsTheFirstOrderThenEachLaterDatasetsNewTaxa) {
    TaxonUnion taxa;
    EXPECT_FALSE(taxa.add({"b", "a"}));
    EXPECT_FALSE(taxa.add({"c", "a", "d"}));
    EXPECT_FALSE(taxa.add({"d", "e", "b"}));
    EXPECT_EQ(taxa.names(), (std::vector<std::string>{"b", "a", "c", "d", "e"}));

    Dataset d = dataset({"e", "b", "c"}, {"AC-T", "A--T", "ACGT"});
    ASSERT_TRUE(taxa.arrange(d, '?'));
    EXPECT_EQ(d.names, taxa.names());
    EXPECT_EQ(d.sequences, (std::vector<std::string>{"A--T", "????", "ACGT", "????", "AC-T"}));
    EXPECT_EQ(d.taxonCount, 5);
    EXPECT_EQ(d.lackedTaxa, (std::vector<std::int32_t>{1, 3}));
}

// A name that differs from a known one in case alone clashes, and none of the
// dataset's new names is joined then.
TEST(TaxonUnion, ACaseOnlyDifferenceJoinsNothing) {
    TaxonUnion taxa;
    EXPECT_FALSE(taxa.add({"Homo", "Pan"}));
    const auto clash = taxa.add({"Gorilla", "PAN"});
    ASSERT_TRUE(clash);
    EXPECT_EQ(clash->taxon, 1u);
    EXPECT_EQ(clash->known, 1u);
    EXPECT_EQ(taxa.names(), (std::vector<std::string>{"Homo", "Pan"}));
}

// Names unknown to the union or held twice (a file changed between its readings)
// leave the dataset as it was.
TEST(TaxonUnion, ADatasetWithOtherNamesIsLeftAsItWas) {
    TaxonUnion taxa;
    EXPECT_FALSE(taxa.add({"a", "b"}));
    for (const auto& names : std::vector<std::vector<std::string>>{{"a", "x"}, {"b", "b"}}) {
        Dataset d = dataset(names, {"AC", "GT"});
        EXPECT_FALSE(taxa.arrange(d, '?'));
        EXPECT_EQ(d.names, names);
        EXPECT_EQ(d.sequences, (std::vector<std::string>{"AC", "GT"}));
        EXPECT_TRUE(d.lackedTaxa.empty());
    }
}

}  // namespace
}  // namespace trevask
