// The coding of a run's datasets, one at a time: the steps that the run, the fuzz
// targets and the tests share.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/refusal.h"
#include "core/settings.h"
#include "gaps/coding.h"
#include "input/dataset.h"
#include "gaps/coded_run.h"
#include "platform/error.h"

namespace trevask {

class Coder {
public:
    // Called with (columns scanned, columns in all) as a dataset's gaps are scanned.
    using Progress = std::function<void(std::int64_t, std::int64_t)>;
    // Work on a dataset once it is taken that needs no gaps: run() holds its taxa but
    // does not yet record it.
    using Alongside = std::function<void(const CodedRun&, const Dataset&)>;

    Coder(const RunSettings& settings, unsigned threads, Progress progress = {});

    // Takes the next dataset in list order: checks it against the run, codes its gaps
    // when the settings say so, and records it in run(). Refused, with nothing of it
    // recorded: a dataset without taxa, a taxon of the first dataset with an empty
    // name, two taxa of the first dataset with names that
    // NEXUS readers cannot tell apart, an outgroup larger than the first dataset's
    // taxa, a taxon count that differs from the dataset before, sequences of unequal
    // length. Once the dataset is taken, `alongside` (when given) runs while its gaps are
    // scanned, on a thread of its own for a large dataset on several threads; after the
    // scan otherwise. What it throws comes back here.
    Result<DatasetCoding, Refusal> add(Dataset dataset, const Alongside& alongside = {});

    const CodedRun& run() const { return run_; }

private:
    std::optional<Refusal> check(const Dataset& dataset) const;
    void scan(const Dataset& dataset, DatasetCoding& coding) const;

    const RunSettings& settings_;
    unsigned threads_;
    Progress progress_;
    CodedRun run_;
};

}  // namespace trevask
