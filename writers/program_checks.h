// What the files for MrBayes, RAxML-NG and IQ-TREE can hold: the names they are given
// for the taxa, the DNA symbols all of them read, and the IQ-TREE file names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gaps/coding_writer.h"

namespace trevask {

// The name as written for those programs: every byte outside A-Z a-z 0-9 _ . becomes
// '_', since each of them stops a name at some other character.
std::string portableName(std::string_view name);

// The written names and the width of the row labels (longest name + 3).
struct PortableNames {
    std::vector<std::string> names;
    std::size_t labelWidth = 0;
    std::vector<std::string> renames;  // one line per renamed taxon, "OLD -> NEW"
};

// A row label: the written name of `taxon` padded with blanks to the label width.
std::string rowLabel(const PortableNames& names, std::size_t taxon);

// The longest written name MrBayes 3.2 reads.
inline constexpr std::size_t MrBayesNameLimit = 99;

// Renames the taxa of `datasetPath` into `out`, or says why they cannot be written: an
// empty name, two taxa written alike (letter case aside) and, when `forMrBayes`, a name over the limit.
std::optional<WriteProblem> makePortableNames(const std::vector<std::string>& names, const std::string& datasetPath,
                                           bool forMrBayes, PortableNames& out);

// Whether all three programs read `c` as a DNA character: A C G T U R Y K M S W B D H V N
// in either case, '?' and '-'.
bool isPortableDna(char c);

// Whether MrBayes, RAxML-NG and IQ-TREE all read `c` as an amino acid: the twenty
// residues and X in either case, '?' and '-' (MrBayes refuses B, Z, J, U, O and '*').
bool isPortableResidue(char c);

// The first character of the sequences that some program refuses; nullopt when all are read.
std::optional<WriteProblem> dnaProblem(const std::string& datasetPath, const std::vector<std::string>& sequences,
                                        unsigned threads, DataType type = DataType::Dna);

// Whether IQ-TREE's partition file cannot name files called `base` + ".dna.phy": it
// holds ':', ';' or ','.
std::optional<WriteProblem> iqtreeBaseProblem(const std::string& base);

}  // namespace trevask
