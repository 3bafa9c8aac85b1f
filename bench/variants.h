// Generated datasets turned into the shapes that options other than the default code:
// protein alignments, and loci that each lack a share of the taxa (as given, for taxa
// matched by name, or padded with rows of '?' as a user pads them by hand).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trevask::bench {

enum class Variant {
    None,
    Protein,  // every base a residue, 'N'/'n' the unknown residue 'X'/'x'
    Padded,   // each locus lacks a third of the taxa, their rows '?' throughout
    ByName,   // the same loci with those taxa's records left out, for --match-names
};

const char* variantName(Variant variant);

// Rewrites the FASTA-like files in place. The taxa a locus lacks are chosen from `seed`
// and the locus's place, so Padded and ByName lack the same ones.
void applyVariant(Variant variant, const std::vector<std::string>& paths, std::uint64_t seed);

}  // namespace trevask::bench
