// One alignment written in every format the readers take, on every path of each reader
// (our own matrix readers and NCL alone): the same cells, so the same gaps and states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "gaps/gap_scan.h"
#include "input/format.h"

namespace trevask {
namespace {

struct Alignment {
    std::vector<std::string> names;
    std::vector<std::string> rows;  // as FASTA holds them: '-' the gap, '?' missing
};

// Rows for each family of letters: plain bases, ambiguity codes, the unknown X beside
// N (N runs on from a gap, X does not), '?', lower case of every one of them.
Alignment dnaAlignment() {
    return {{"plain", "ambiguous", "unknown", "lower", "gapped"},
            {"ACGTACGTACGTACGTACGTAC",
             "RYKMSWBDHVNACGTACGT-AC",
             "ACX--GTN--ACx--n--?-AC",
             "acgtrykmswbdhvnx-acgtc",
             "A----CGTACG--TAC---TAC"}};
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string fasta(const Alignment& a) {
    std::string text;
    for (std::size_t k = 0; k < a.rows.size(); ++k) text += ">" + a.names[k] + "\n" + a.rows[k] + "\n";
    return text;
}

// Each row's cells with `gap` and `missing` in place of '-' and '?', and those of the
// rows after the first that equal the first row's cell as `match` (none for '\0').
std::vector<std::string> spelled(const Alignment& a, char gap, char missing, char match) {
    std::vector<std::string> rows = a.rows;
    for (std::size_t k = 0; k < rows.size(); ++k)
        for (std::size_t j = 0; j < rows[k].size(); ++j) {
            char& c = rows[k][j];
            if (match != '\0' && k > 0 && c == a.rows[0][j]) c = match;
            else if (c == '-') c = gap;
            else if (c == '?') c = missing;
        }
    return rows;
}

std::string nexus(const Alignment& a, const std::string& format, std::size_t width, char gap = '-', char missing = '?',
                  char match = '\0') {
    const std::vector<std::string> rows = spelled(a, gap, missing, match);
    const std::size_t chars = rows[0].size();
    std::string text = "#NEXUS\nbegin data;\n dimensions ntax=" + std::to_string(rows.size()) +
                       " nchar=" + std::to_string(chars) + ";\n format " + format +
                       (width < chars ? " interleave" : "") + ";\nmatrix\n";
    for (std::size_t from = 0; from < chars; from += width) {
        for (std::size_t k = 0; k < rows.size(); ++k) text += a.names[k] + "  " + rows[k].substr(from, width) + "\n";
        text += "\n";
    }
    return text + ";\nend;\n";
}

// Relaxed names (up to a blank) or strict ones (ten characters, blank-padded).
std::string phylip(const Alignment& a, std::size_t width, bool strict) {
    const std::size_t chars = a.rows[0].size();
    std::string text = std::to_string(a.rows.size()) + " " + std::to_string(chars) + "\n";
    for (std::size_t from = 0; from < chars; from += width) {
        for (std::size_t k = 0; k < a.rows.size(); ++k) {
            if (from == 0) text += strict ? (a.names[k] + std::string(10, ' ')).substr(0, 10) : a.names[k] + " ";
            text += a.rows[k].substr(from, width) + "\n";
        }
        if (from + width < chars) text += "\n";
    }
    return text;
}

std::string clustal(const Alignment& a) {
    std::string text = "CLUSTAL W (1.83) multiple sequence alignment\n\n";
    const std::size_t chars = a.rows[0].size();
    for (std::size_t from = 0; from < chars; from += 10) {
        for (std::size_t k = 0; k < a.rows.size(); ++k) text += a.names[k] + "      " + a.rows[k].substr(from, 10) + "\n";
        text += "\n";
    }
    return text;
}

struct Coded {
    std::vector<std::string> names, rows;
    std::vector<std::pair<std::int32_t, std::int32_t>> gaps;
    std::vector<std::string> states;
};

Coded coded(const Dataset& d, DataType type) {
    ScanOptions options;
    if (type == DataType::Protein) options.classes.nucleotideOrGap = {'?', 'X', 'x'};
    const GapScanResult scan = scanGaps(d, options);
    Coded c{d.names, {}, {}, scan.matrix.rows};
    for (const std::string& row : d.sequences) c.rows.push_back(upper(row));
    for (const GapRecord& gap : scan.gaps) c.gaps.emplace_back(gap.start, gap.end);
    return c;
}

struct Written {
    const char* what;
    std::string bytes;
    InputFormat format;
};

// Every text, read on every path, codes as the FASTA text does.
void expectCodedAlike(const Alignment& a, const std::vector<Written>& texts, DataType type) {
    const auto reference = parseInput(fasta(a), "a.fas", InputFormat::Fasta, {}, true, type);
    ASSERT_TRUE(reference);
    const Coded expected = coded(reference->dataset, type);
    ASSERT_FALSE(expected.gaps.empty());
    for (const Written& text : texts)
        for (const bool own : {true, false}) {
            SCOPED_TRACE(std::string(text.what) + (own ? ", our reader" : ", NCL alone"));
            const auto read = parseInput(text.bytes, "a.in", text.format, {}, own, type);
            ASSERT_TRUE(read);
            const Coded got = coded(read->dataset, type);
            EXPECT_EQ(got.names, expected.names);
            EXPECT_EQ(got.rows, expected.rows);
            EXPECT_EQ(got.gaps, expected.gaps);
            EXPECT_EQ(got.states, expected.states);
        }
}

TEST(SameLetters, DnaCodesAlikeInEveryFormat) {
    const Alignment a = dnaAlignment();
    const std::size_t chars = a.rows[0].size();
    Alignment matched = a;  // a first row that every letter of the others can match
    matched.rows[0] = "ACXTRYNNacgtACxT-?ACGT";
    expectCodedAlike(a,
                     {{"NEXUS", nexus(a, "datatype=dna gap=- missing=?", chars), InputFormat::Nexus},
                      {"NEXUS interleaved", nexus(a, "datatype=dna gap=- missing=?", 7), InputFormat::Nexus},
                      {"NEXUS, gap and missing of its own", nexus(a, "datatype=dna gap=~ missing=%", chars, '~', '%'), InputFormat::Nexus},
                      {"NEXUS with an EQUATE", nexus(a, "datatype=dna gap=- missing=? equate=\"Q=A\"", chars), InputFormat::Nexus},
                      {"PHYLIP", phylip(a, chars, false), InputFormat::Phylip},
                      {"PHYLIP interleaved", phylip(a, 8, false), InputFormat::Phylip},
                      {"PHYLIP, strict names", phylip(a, chars, true), InputFormat::Phylip},
                      {"PHYLIP, strict names, interleaved", phylip(a, 8, true), InputFormat::Phylip},
                      {"Clustal", clustal(a), InputFormat::Clustal}},
                     DataType::Dna);
    expectCodedAlike(matched,
                     {{"NEXUS, MATCHCHAR", nexus(matched, "datatype=dna gap=- missing=? matchchar=.", chars, '-', '?', '.'),
                       InputFormat::Nexus},
                      {"NEXUS, MATCHCHAR, interleaved", nexus(matched, "datatype=dna gap=- missing=? matchchar=.", 5, '-', '?', '.'),
                       InputFormat::Nexus}},
                     DataType::Dna);
    // NCL refuses lower case in DNA that respects case: the upper-case letters still
    // read as in every other format.
    Alignment capitals = a;
    for (std::string& row : capitals.rows) row = upper(row);
    expectCodedAlike(capitals, {{"NEXUS, RESPECTCASE", nexus(capitals, "datatype=dna gap=- missing=? respectcase", 7), InputFormat::Nexus}},
                     DataType::Dna);
}

// RNA: U in every format (NUCLEOTIDE data take T and U alike), the other letters as in DNA.
TEST(SameLetters, RnaCodesAlikeInEveryFormat) {
    Alignment a = dnaAlignment();
    for (std::string& row : a.rows) std::replace(row.begin(), row.end(), 'T', 'U');
    for (std::string& row : a.rows) std::replace(row.begin(), row.end(), 't', 'u');
    Alignment mixed = dnaAlignment();
    mixed.rows[0] = "ACGUACGUACGTACGTACGuAC";
    const std::size_t chars = a.rows[0].size();
    expectCodedAlike(a,
                     {{"NEXUS", nexus(a, "datatype=rna gap=- missing=?", chars), InputFormat::Nexus},
                      {"NEXUS interleaved", nexus(a, "datatype=rna gap=- missing=?", 7), InputFormat::Nexus},
                      {"PHYLIP", phylip(a, chars, false), InputFormat::Phylip},
                      {"PHYLIP, strict names, interleaved", phylip(a, 8, true), InputFormat::Phylip},
                      {"Clustal", clustal(a), InputFormat::Clustal}},
                     DataType::Dna);
    expectCodedAlike(mixed,
                     {{"NEXUS of nucleotides", nexus(mixed, "datatype=nucleotide gap=- missing=?", chars), InputFormat::Nexus},
                      {"NEXUS of nucleotides, EQUATE", nexus(mixed, "datatype=nucleotide gap=- missing=? equate=\"Q=A\"", 7),
                       InputFormat::Nexus},
                      {"Clustal", clustal(mixed), InputFormat::Clustal}},
                     DataType::Dna);
}

// Amino acids: X and x the unknown residue, N a residue, sets of two as B and Z.
TEST(SameLetters, ProteinCodesAlikeInEveryFormat) {
    const Alignment a{{"plain", "unknown", "lower", "gapped"},
                      {"ACDEFGHIKLMNPQRSTVWYBZ",
                       "ACX--GHN--MNx--S--?-BZ",
                       "acdefghiklmnpqrstvwxbz",
                       "A----GHIKLM--QRS---WYB"}};
    const std::size_t chars = a.rows[0].size();
    expectCodedAlike(a,
                     {{"NEXUS", nexus(a, "datatype=protein gap=- missing=?", chars), InputFormat::Nexus},
                      {"NEXUS interleaved, EQUATE", nexus(a, "datatype=protein gap=- missing=? equate=\"J=A\"", 7),
                       InputFormat::Nexus},
                      {"PHYLIP", phylip(a, chars, false), InputFormat::Phylip},
                      {"PHYLIP, strict names, interleaved", phylip(a, 8, true), InputFormat::Phylip},
                      {"Clustal", clustal(a), InputFormat::Clustal}},
                     DataType::Protein);
}

}  // namespace
}  // namespace trevask
