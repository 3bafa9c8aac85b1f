// Checks of the files for other programs (MrBayes, RAxML-NG, IQ-TREE, the gap table)
// that a run wrote beside its output, against what the datasets hold: the rows are
// built here the plain way, from the datasets parsed again and their gaps scanned again.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/coding_run.h"
#include "core/settings.h"
#include "fuzz/model.h"
#include "writers/also_write.h"

namespace trevask::fuzz {

// The files that an input of `size` bytes asks for: none for three sizes in four (the
// first byte picks nothing, since most inputs start alike, with '>'), else every subset
// of the four kinds in turn, all four twice as often as any other.
AlsoWrite alsoFor(std::size_t size);

// `outcome` is the run of `datasets` (at `paths`) with `also` into `output`, after `pass`
// coded them in memory. It must refuse exactly when the model finds what some chosen
// program cannot read, else end as the pass did, with the same PAUP file (`file`) and
// the files for the programs as built here. Returns how many files the run left.
std::size_t checkAlsoFiles(const FirstPass& pass, const std::string& file, const RunSettings& settings,
                             const std::vector<std::string_view>& datasets, const std::vector<std::string>& paths,
                             const AlsoWrite& also, const std::filesystem::path& output, const RunOutcome& outcome);

}  // namespace trevask::fuzz
