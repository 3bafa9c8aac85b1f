/*
 * Builds a random tree by cutting a shuffled leaf range into clades, then draws gap events that
 * each belong to one of those clades. The constructor must run first, because simulateIndels picks
 * from its clade list. Every step draws from the same Random, so adding, dropping or reordering a
 * single draw changes all that follows for the same seed.
 */
#include "bench/indel_model.h"

#include <algorithm>
#include <utility>

namespace trevask::gen {

TaxonTree::TaxonTree(std::int32_t taxa, Random& rng) {
    const auto n = static_cast<std::size_t>(std::max(taxa, 0));
    std::vector<std::int32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::int32_t>(i);
    // Fisher-Yates with our own integer mapping: std::shuffle is not portable.
    for (std::size_t i = n; i > 1; --i) std::swap(order[i - 1], order[rng.below(i)]);
    // This is the inverse of order: with order {2, 0, 1}, taxon 2 sits on leaf 0 and leafOf_
    // becomes {1, 2, 0}.
    leafOf_.assign(n, 0);
    for (std::size_t leaf = 0; leaf < n; ++leaf)
        leafOf_[static_cast<std::size_t>(order[leaf])] = static_cast<std::int32_t>(leaf);

    if (n == 0) return;
    std::vector<Clade> pending{{0, taxa}};
    while (!pending.empty()) {
        const Clade c = pending.back();
        pending.pop_back();
        clades_.push_back(c);
        if (c.hi - c.lo < 2) continue;
        // The cut falls in lo+1 to hi-1, so neither half is empty and the splitting ends. For [0,
        // 5) it is 1 to 4; n taxa give 2n-1 clades.
        const auto cut = static_cast<std::int32_t>(c.lo + 1 + rng.between(0, c.hi - c.lo - 2));
        pending.push_back({c.lo, cut});
        pending.push_back({cut, c.hi});
    }
}

std::int64_t indelLength(Random& rng, std::int64_t columns, bool longOnes) {
    std::int64_t length = 1;
    if (longOnes && rng.chance(1, 12)) {
        length = rng.between(12, 400);
    } else {
        while (length < 12 && rng.chance(3, 5)) ++length;
    }
    // The cap is an eighth of the alignment: 250 for 2000 columns, and 1 for anything under 16. It
    // also keeps the range of start positions in freshEvent from going negative.
    return std::clamp<std::int64_t>(length, 1, std::max<std::int64_t>(1, columns / 8));
}

namespace {

const Clade& randomClade(const TaxonTree& tree, Random& rng) {
    const auto& clades = tree.clades();
    return clades[rng.below(clades.size())];
}

IndelEvent freshEvent(const TaxonTree& tree, std::int64_t columns, Random& rng, bool longOnes) {
    IndelEvent e;
    e.length = indelLength(rng, columns, longOnes);
    e.start = rng.between(0, columns - e.length);
    e.clade = randomClade(tree, rng);
    e.insertion = rng.chance(1, 2);
    return e;
}

// Nested strictly inside `prev`, or starting inside it and reaching past its end.
IndelEvent followUp(const IndelEvent& prev, const TaxonTree& tree, std::int64_t columns, Random& rng,
                    bool longOnes) {
    IndelEvent e = freshEvent(tree, columns, rng, longOnes);
    if (prev.length >= 3 && rng.chance(1, 2)) {
        // At least one column of prev stays free on both sides. With prev.length 10 and a new
        // length of 8, the offset can only be 1; lengths under 3 leave no room, hence the test
        // above.
        e.length = rng.between(1, prev.length - 2);
        e.start = prev.start + rng.between(1, prev.length - 1 - e.length);
    } else {
        e.start = prev.start + rng.between(0, prev.length - 1);
        // The new end lies at least one column past prev's, unless the alignment's edge cuts it
        // off. The start is inside prev, so the length stays at least 1.
        const std::int64_t end = prev.start + prev.length + indelLength(rng, columns, longOnes);
        e.length = std::min(end, columns) - e.start;
    }
    return e;
}

}  // namespace

std::vector<IndelEvent> simulateIndels(const TaxonTree& tree, std::int64_t columns,
                                       std::int32_t eventsPerKilo, Random& rng, bool longOnes) {
    std::vector<IndelEvent> events;
    if (columns < 1 || eventsPerKilo <= 0 || tree.clades().empty()) return events;
    // The division rounds down, so 50 columns at 12 per 1000 would give 0; the minimum makes it
    // one event.
    const std::int64_t count = std::max<std::int64_t>(1, columns * eventsPerKilo / 1000);
    events.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        // The event followed may itself be a follow-up, so nested and overlapping gaps can build
        // up in chains.
        const bool follow = !events.empty() && rng.chance(1, 4);
        events.push_back(follow ? followUp(events.back(), tree, columns, rng, longOnes)
                                : freshEvent(tree, columns, rng, longOnes));
    }
    return events;
}

}  // namespace trevask::gen
