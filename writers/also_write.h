// Which files are written beside the output for other programs.
#pragma once

#include "input/dataset.h"

namespace trevask {

// The files are named from STEM, the output's path without a final ".nex". None by
// default: the output alone is written.
struct AlsoWrite {
    bool mrbayes = false;  // STEM.mb.nex
    bool raxmlNg = false;  // STEM.phy and STEM.raxml.part
    bool iqtree = false;   // STEM.dna.phy, STEM.bin.phy and STEM.iqtree.nex
    bool table = false;    // STEM.gaps.tsv
    DataType dataType = DataType::Dna;  // protein: STEM.aa.phy in place of STEM.dna.phy
    bool map = false;      // STEM.map.svg

    bool any() const { return mrbayes || raxmlNg || iqtree || table || map; }
    bool anyDna() const { return mrbayes || raxmlNg || iqtree; }
    // Some file is made from the states and the DNA that the shared matrix keeps.
    bool anyMatrix() const { return anyDna() || table; }
};

}  // namespace trevask
