/*
 * Each dataset passes through three stages: checks that change nothing, the gap scan with the
 * caller's side work, and the entry in the run. An empty dataset list marks the first dataset,
 * whose names and taxon count then bind the later ones. The entry is appended last, so the side
 * work sees a run that doesn't list its dataset yet.
 */
#include "core/coder.h"

#include <algorithm>
#include <utility>

#include "gaps/gap_scan.h"
#include "gaps/letters.h"
#include "nexus/nexus_names.h"
#include "platform/parallel.h"

namespace trevask {
namespace {

// Below this many cells, a thread of its own for the work alongside the scan costs more
// than it saves.
constexpr std::int64_t SideWorkCells = std::int64_t{1} << 23;

}  // namespace

Coder::Coder(const RunSettings& settings, unsigned threads, Progress progress)
    : settings_(settings), threads_(threads), progress_(std::move(progress)) {
    run_.codeGaps = settings.codeGaps;
}

std::optional<Refusal> Coder::check(const Dataset& dataset) const {
    if (dataset.taxonCount == 0) return noTaxa(dataset);
    if (settings_.codeGaps && (dataset.length > MaxCodedColumns || dataset.taxonCount > MaxCodedTaxa))
        return tooLargeToCode(dataset);
    // Later datasets are held only to the taxon count: after a first one with 12 taxa, one with 11
    // is refused, while differing names pass.
    if (run_.datasets.empty()) {
        if (auto nameless = emptyName(dataset)) return nameless;
        if (auto twins = sameNames(dataset)) return twins;
        if (settings_.outgroupCount > dataset.taxonCount)
            return outgroupTooLarge(settings_.outgroupCount, dataset.taxonCount, dataset.path);
    } else if (dataset.taxonCount != run_.taxonCount) {
        return taxaVary(dataset.path);
    }
    for (std::size_t i = 1; i < dataset.sequences.size(); ++i)
        if (static_cast<std::int64_t>(dataset.sequences[i].size()) != dataset.length)
            return unequalLengths(dataset, i);
    // Read as DNA, an amino-acid letter would give a file that no reader takes.
    if (settings_.dataType == DataType::Dna)
        if (const auto letter = firstNonDnaLetter(dataset, threads_)) return notDna(dataset, *letter);
    return std::nullopt;
}

// With gap coding off, the coding stays empty, and the counts taken from it in add() come out as
// 0.
void Coder::scan(const Dataset& dataset, DatasetCoding& coding) const {
    if (!settings_.codeGaps) return;
    GapScanResult scan = scanGaps(dataset, ScanOptions{gapClassesOf(settings_), stateSymbolsOf(settings_),
                                                       threads_, progress_});
    coding.gaps = std::move(scan.gaps);
    coding.matrix = std::move(scan.matrix);
}

Result<DatasetCoding, Refusal> Coder::add(Dataset dataset, const Alongside& alongside) {
    if (auto refused = check(dataset)) return std::move(*refused);
    if (run_.datasets.empty()) {
        // An exception during the first dataset's scan leaves names here but no dataset, so the
        // next call must start the list afresh.
        run_.names.clear();
        for (const std::string& name : dataset.names) run_.names.push_back(oneLineName(name));
        run_.nameWidth = 0;  // the name column counts the quotes of quoted names
        for (const std::string& name : run_.names) run_.nameWidth = std::max(run_.nameWidth, nexusNameLength(name));
    }
    run_.taxonCount = dataset.taxonCount;

    // Neither the scan nor `alongside` changes the run or the dataset; both only read them.
    DatasetCoding coding;
    // The cast makes the product 64-bit. 100 taxa by 83,887 columns give 8,388,700 cells, just
    // over the limit of 8,388,608.
    const bool large = static_cast<std::int64_t>(dataset.taxonCount) * dataset.length >= SideWorkCells;
    if (alongside && settings_.codeGaps && large && threadCount(threads_) > 1) {
        SideTask side([&] { alongside(run_, dataset); });
        scan(dataset, coding);
        // Both must be done before the code below changes the run and moves the dataset away.
        side.wait();
    } else {
        scan(dataset, coding);
        if (alongside) alongside(run_, dataset);
    }
    CodedDataset coded{dataset.path, dataset.length, static_cast<std::int64_t>(coding.gaps.size()), 0,
                       static_cast<std::int64_t>(dataset.lackedTaxa.size())};
    coded.informativeCount = std::count_if(coding.gaps.begin(), coding.gaps.end(),
                                           [](const GapRecord& gap) { return gap.informative; });
    // Before the push, the list's size is this dataset's index, counted from 0.
    recordRegionRange(run_.regions, run_.datasets.size(), coded.length, coded.gapCount);
    run_.datasets.push_back(std::move(coded));
    coding.dataset = std::move(dataset);
    return coding;
}

}  // namespace trevask
