// The evolutionary model behind generated datasets: a random tree of taxa and the
// insertions and deletions that happened on its branches, laid out as alignment gaps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/random.h"

namespace trevask::gen {

// A clade is a contiguous range [lo, hi) of the tree's leaf order.
struct Clade {
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    bool contains(std::int32_t leaf) const { return leaf >= lo && leaf < hi; }
};

// A random binary tree made by splitting the leaf order at random points. Taxa are
// placed on the leaves in random order, so a clade's taxa are scattered in the file.
class TaxonTree {
public:
    TaxonTree(std::int32_t taxa, Random& rng);

    const std::vector<Clade>& clades() const { return clades_; }  // leaves included
    std::int32_t leafOf(std::int32_t taxon) const { return leafOf_[static_cast<std::size_t>(taxon)]; }

private:
    std::vector<Clade> clades_;
    std::vector<std::int32_t> leafOf_;
};

// An indel on the branch above `clade`. A deletion leaves gaps in the clade's taxa;
// an insertion adds columns that every other taxon lacks, so they hold the gaps.
struct IndelEvent {
    std::int64_t start = 0;
    std::int64_t length = 1;
    Clade clade;
    bool insertion = false;
    bool gapsIn(std::int32_t leaf) const { return clade.contains(leaf) != insertion; }
};

// Mostly short lengths with a geometric tail, and now and then (with `longOnes`) a long one.
std::int64_t indelLength(Random& rng, std::int64_t columns, bool longOnes = true);

// `eventsPerKilo` events per 1000 columns. About a quarter of them follow up the event
// before, inside its span (nested gaps) or across its end (overlapping gaps).
std::vector<IndelEvent> simulateIndels(const TaxonTree& tree, std::int64_t columns,
                                       std::int32_t eventsPerKilo, Random& rng, bool longOnes = true);

}  // namespace trevask::gen
