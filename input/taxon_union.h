// The taxa of a run whose datasets are matched by name rather than by position.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "input/dataset.h"

namespace trevask {

// The union of the datasets' taxa: the first dataset's in its order, then each later
// dataset's new taxa in that dataset's order. Names match exactly; two names that differ
// in ASCII letter case alone are never taken for one taxon nor for two.
class TaxonUnion {
public:
    // A name of a dataset that matches a taxon of the union in letter case only.
    struct CaseClash {
        std::size_t taxon;  // in the dataset, 0-based
        std::size_t known;  // in the union, 0-based
    };

    // Joins the names of one dataset, which holds no two alike. Nothing is joined when
    // one of them clashes.
    std::optional<CaseClash> add(const std::vector<std::string>& names);

    const std::vector<std::string>& names() const { return names_; }

    // Puts the rows of `dataset` in the union's order and names them with the union's
    // names; a taxon the dataset lacks gets a row of `missing` as long as the dataset,
    // and is listed in its lackedTaxa. False, with the dataset unchanged, when it holds
    // a name that the union does not know or holds a name twice.
    bool arrange(Dataset& dataset, char missing) const;

private:
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::size_t> exact_;   // name: its place in names_
    std::unordered_map<std::string, std::size_t> folded_;  // lower-case name: its place
};

}  // namespace trevask
