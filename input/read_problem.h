// What a reader found wrong with the content of a file, as facts: the readers say what
// and where, and the texts for the user are made from them above (core/refusal.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace trevask {

struct ReadProblem {
    // What is wrong. Each names the `words` and `counts` it carries, in that order.
    enum class Kind {
        // A partition file of lines such as "DNA, gene1 = 1-500", at `line`.
        PartitionStride,         // words: the range
        PartitionNotARange,      // words: the item
        PartitionRangeBackwards, // words: the range
        PartitionNoEquals,
        PartitionNotOneName,     // words: what stands before '='
        PartitionNoRanges,       // words: the name
        PartitionTwice,          // words: the name; counts: the line of the first definition
        PartitionNone,           // no line: the file holds no partition
        PartitionFileNoCharsets, // a NEXUS partition file that defines none

        // Sets written as NEXUS commands (a partition file, or a file's MRBAYES block when
        // `inMrBayesBlock`).
        SetNoEquals,             // words: "charset" or "partition", the start of the command
        SetNoName,               // words: "charset" or "partition"
        SetDefinedTwice,         // words: the charset
        SetNoSubsetCount,        // words: the partition
        SetNoSubsetName,         // words: the charpartition
        SetEmpty,                // words: the set
        SetStride,               // words: the set, the item
        SetNotARange,            // words: the set, the item
        SetRangeBackwards,       // words: the item, the set

        // The sets of a matrix against its columns.
        CharsetEmpty,            // words: the charset
        CharsetPastEnd,          // words: the charset; counts: the column it reaches, the matrix's columns
        CharsetColumnTwice,      // words: the charset; counts: the column
        CharsetsOverlap,         // words: the earlier charset, the later; counts: the column
        NoCharsetsToSplit,       // a split by charsets of a file that defines none

        // The charsets of a NEXUS file as NCL reads them.
        CharsetUnread,           // line: where; message: NCL's
        CharsetDefinedTwice,     // words: the charset
        CharsetStride,           // words: the charset; counts: the step

        // A NEXUS or PHYLIP file as NCL reads it.
        Ncl,                     // line (0: none) and NCL's message; words: a row label NCL split, when it did
        NclOutOfMemory,
        NoMatrix,                // no DATA or CHARACTERS block
        SeveralMatrices,         // counts: the character blocks
        NotProtein,              // `data`: what the matrix holds
        NotNucleotide,           // `data`: what the matrix holds
        NoValidCell,             // words: the taxon; counts: the column, the row's length
        MatrixMismatch,          // the rows read do not match the block
        Unreadable,              // no reading was tried
        MatrixTooLarge,          // line; counts: the taxa, the characters, the file's bytes

        // Bounds checked before any reader takes the file.
        PhylipNoHeader,          // counts: the KiB looked at
        PromisesTaxaOfChars,     // counts: the taxa, the characters, the file's bytes
        PromisesTaxa,            // counts: the taxa, the file's bytes
        RefusedByte,             // line; counts: the byte
        UnseenRefusedByte,       // a refused byte that the second reading did not find
        TooManyBlocks,           // line: of the next; counts: the most
        TooManyCharsets,         // line: of the next; counts: the most
        StreamNul,               // counts: the byte's place, 1-based
        StreamLongFirstLine,     // counts: the MiB read

        // Clustal, at `line`.
        ClustalNoTitle,
        ClustalNoSequences,
        ClustalRowWords,
        ClustalNameTwice,        // words: the name
        ClustalMoreRows,         // counts: the taxa
        ClustalOtherTaxon,       // words: the taxon expected, the name found
        ClustalNotNucleotide,    // counts: the byte
        ClustalNotResidue,       // counts: the byte
        ClustalShortBlock,       // counts: the rows, the taxa
        ClustalUnequalRows,      // no line; words: the taxon, the first; counts: its length, the first's
    };
    // What a NEXUS or PHYLIP matrix holds, where it holds other than was asked for.
    enum class Data { Nucleotide, Standard, Protein, Continuous, Codon, Mixed, Unknown };

    Kind kind = Kind::Unreadable;
    std::string path;
    std::int64_t line = 0;  // 1-based; 0 where the problem is about no line
    std::vector<std::string> words{};
    std::vector<std::int64_t> counts{};
    std::string message{};  // NCL's own words, as it gave them
    Data data = Data::Unknown;
    bool inMrBayesBlock = false;
    bool readAsProtein = false;  // the file was read as amino acids (a letter NCL refused is no sign of them)

    std::int64_t count(std::size_t k) const { return k < counts.size() ? counts[k] : 0; }
    const std::string& word(std::size_t k) const {
        static const std::string none;
        return k < words.size() ? words[k] : none;
    }
};

}  // namespace trevask
