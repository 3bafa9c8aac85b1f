// NEXUS files as programs write them: blocks and commands that do not bear on the data
// never stop the reading of the matrix; only the charsets matter, and only to a split.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/format.h"
#include "support/refusals.h"

namespace trevask {
namespace {

const std::string Matrix =
    "#NEXUS\nBEGIN DATA;\n DIMENSIONS NTAX=4 NCHAR=10;\n FORMAT DATATYPE=DNA GAP=- MISSING=?;\n MATRIX\n"
    "  a A--GTACG-T\n  b A--GTACGGT\n  c ACCGTAC--T\n  d ACCGTACG-T\n ;\nEND;\n";

struct NexusFileCase {
    const char* what;
    std::string after;                // what follows the matrix
    // A refusal does not empty this list: charsets that could be read are still expected, as g2 is
    // where uce-1 is refused.
    std::vector<std::string> sets;    // the charsets read, in order
    // Searched for as a substring, while an empty string demands that no refusal text exists at
    // all.
    std::string refusal;              // part of the split's refusal; empty for none
};

TEST(NexusFiles, WhatFollowsTheMatrixNeverStopsItsReading) {
    // The name two_1 comes from the partition: its first part joins g1 and g2, so it takes the
    // partition's name and the part's number, while the second part is g3 alone and keeps that
    // name.
    const std::vector<NexusFileCase> cases = {
        {"charsets and a charpartition with bare names",
         "BEGIN SETS;\n CHARSET g1 = 1-5;\n CHARSET g2 = 6-10;\n CHARPARTITION all = g1: 1-5, g2: 6-10;\nEND;\n",
         {"g1", "g2"}, ""},
        {"a charpartition of names NEXUS splits",
         "begin sets;\ncharset 'uce-1' = 1-5;\ncharset 'uce-2' = 6-10;\ncharpartition combined = 1:uce-1, 2:uce-2;\nend;\n",
         {"uce-1", "uce-2"}, ""},
        {"trees, PAUP and MrBayes commands",
         "BEGIN TREES;\n TREE t1 = ((a,b),(c,d));\nEND;\nBEGIN PAUP;\n set autoclose=yes;\n hsearch;\nEND;\n"
         "BEGIN MRBAYES;\n lset nst=6;\n mcmc ngen=1000;\nEND;\n",
         {}, ""},
        {"a tree partition before a charset",
         "BEGIN SETS;\n TREEPARTITION tp = a: t1;\n TAXSET ab = a b;\n CHARSET g1 = 1-5;\nEND;\n", {"g1"}, ""},
        {"codons and notes", "BEGIN CODONS;\n CODONPOSSET * pos = N: 1-10;\nEND;\nBEGIN NOTES;\n TEXT TAXON=a TEXT='x';\nEND;\n",
         {}, ""},
        {"charsets of a MRBAYES block",
         "begin mrbayes;\n set autoclose=yes;\n charset g1 = 1-5;\n charset g2 = 6-10;\n partition genes = 2: g1, g2;\n"
         " set partition = genes;\n lset applyto=(all) nst=6;\nend;\n",
         {"g1", "g2"}, ""},
        {"the MRBAYES partition that is set",
         "begin mrbayes;\n charset g1 = 1-3;\n charset g2 = 4-5;\n charset g3 = 6-10;\n"
         " partition two = 2: g1 g2, g3;\n set partition=two;\nend;\n",
         {"two_1", "g3"}, ""},
        {"MRBAYES charsets to the last column", "begin mrbayes;\n charset g1 = 1-5;\n charset g2 = 6-.;\nend;\n",
         {"g1", "g2"}, ""},
        {"SETS charsets before MRBAYES ones",
         "BEGIN SETS;\n CHARSET s1 = 1-10;\nEND;\nbegin mrbayes;\n charset g1 = 1-5;\nend;\n", {"s1"}, ""},
        {"a MRBAYES charset with a stride", "begin mrbayes;\n charset p1 = 1-10\\3;\nend;\n", {},
         "the MRBAYES block of in.nex: the set p1 selects columns at a stride"},
        {"a bare name that NEXUS splits", "BEGIN SETS;\n CHARSET uce-1 = 1-5;\n CHARSET g2 = 6-10;\nEND;\n", {"g2"},
         "a charset of in.nex cannot be read (line 13"},
        {"bare names with '_' and a quoted one with a blank, as Mesquite and PAUP write them",
         "BEGIN SETS;\n CHARSET gene_a  =  1- 3;\n CHARSET 'gene b' = 4-6;\n"
         " CHARSET gene_c = 7-.;\nEND;\n",
         {"gene_a", "gene_b", "gene_c"}, ""},
        {"a charset past the matrix", "BEGIN SETS;\n CHARSET g1 = 1-5;\n CHARSET far = 8-12;\nEND;\n", {"g1"},
         "cannot be read"},
    };
    for (const NexusFileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = parseInput(Matrix + c.after, "in.nex", InputFormat::Nexus);
        // Stops the test here on a failed read, since the checks below dereference the result.
        ASSERT_TRUE(read) << testing::failureText(read.error());
        EXPECT_EQ(read->dataset.taxonCount, 4);
        // Row c, with its two neighbouring gaps exactly as written.
        EXPECT_EQ(read->dataset.sequences[2], "ACCGTAC--T");
        std::vector<std::string> names;
        for (const Charset& set : read->charsets) names.push_back(set.name);
        // Compares order as well as names, so charsets read in another order fail.
        EXPECT_EQ(names, c.sets);
        // A range written to '.' must arrive here with a real last column: 6-. has to end at 10,
        // not at an open-end marker.
        for (const Charset& set : read->charsets)
            for (const ColumnSpan& r : set.ranges) EXPECT_LE(r.last, 10) << set.name;
        if (c.refusal.empty()) {
            EXPECT_EQ(testing::refusalText(read->charsetRefusal), "");
        } else {
            EXPECT_NE(testing::refusalText(read->charsetRefusal).find(c.refusal), std::string::npos) << testing::refusalText(read->charsetRefusal);
        }
    }
}

}  // namespace
}  // namespace trevask
