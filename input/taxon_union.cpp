/*
 * Keeps the union as a list of names with two maps into it, one by exact name and one by
 * lower-case name. add() extends all three together; arrange() reads the list and the exact map to
 * reorder a dataset's rows. Arranging pads to the union as it stands, so all datasets' names must
 * be added before the first is arranged.
 */
#include "input/taxon_union.h"

#include <utility>

#include "platform/ascii.h"

namespace trevask {
namespace {

std::string folded(const std::string& name) {
    std::string lower = name;
    for (char& c : lower) c = asciiLower(c);
    return lower;
}

}  // namespace

std::optional<TaxonUnion::CaseClash> TaxonUnion::add(const std::vector<std::string>& names) {
    std::vector<std::size_t> fresh;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Must come before the folded lookup, which would find the same taxon and report it as a
        // clash.
        if (exact_.count(names[i]) != 0) continue;
        if (const auto known = folded_.find(folded(names[i])); known != folded_.end()) return CaseClash{i, known->second};
        fresh.push_back(i);
    }
    for (const std::size_t i : fresh) {
        exact_.emplace(names[i], names_.size());
        folded_.emplace(folded(names[i]), names_.size());
        names_.push_back(names[i]);
    }
    return std::nullopt;
}

// For a union A, B, C and a dataset C, A, `from` is 1, None, 0: B gets a row of `missing` and
// lackedTaxa is 1. All names are checked before a row is moved, so a false return leaves the
// dataset whole.
bool TaxonUnion::arrange(Dataset& dataset, char missing) const {
    constexpr std::size_t None = static_cast<std::size_t>(-1);
    std::vector<std::size_t> from(names_.size(), None);  // union place: the dataset's row
    for (std::size_t i = 0; i < dataset.names.size(); ++i) {
        const auto known = exact_.find(dataset.names[i]);
        if (known == exact_.end() || from[known->second] != None) return false;
        from[known->second] = i;
    }
    std::vector<std::string> rows(names_.size());
    std::vector<std::int32_t> lacked;
    const auto length = static_cast<std::size_t>(dataset.length);
    for (std::size_t u = 0; u < names_.size(); ++u) {
        if (from[u] != None) {
            rows[u] = std::move(dataset.sequences[from[u]]);
        } else {
            rows[u].assign(length, missing);
            lacked.push_back(static_cast<std::int32_t>(u));
        }
    }
    dataset.sequences = std::move(rows);
    dataset.names = names_;
    dataset.taxonCount = static_cast<std::int32_t>(names_.size());
    dataset.lackedTaxa = std::move(lacked);
    return true;
}

}  // namespace trevask
