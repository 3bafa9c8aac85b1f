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
#include "nexus/coded_run.h"
#include "platform/error.h"

namespace trevask {

class Coder {
public:
    // Called with (columns scanned, columns in all) as a dataset's gaps are scanned.
    using Progress = std::function<void(std::int64_t, std::int64_t)>;

    Coder(const RunSettings& settings, unsigned threads, Progress progress = {});

    // Takes the next dataset in list order: checks it against the run, codes its gaps
    // when the settings say so, and records it in run(). Refused, with nothing of it
    // recorded: a dataset without taxa, a taxon of the first dataset with an empty
    // name, two taxa of the first dataset with names that
    // NEXUS readers cannot tell apart, an outgroup larger than the first dataset's
    // taxa, a taxon count that differs from the dataset before, sequences of unequal
    // length.
    Result<DatasetCoding, Refusal> add(Dataset dataset);

    const CodedRun& run() const { return run_; }

private:
    std::optional<Refusal> check(const Dataset& dataset) const;

    const RunSettings& settings_;
    unsigned threads_;
    Progress progress_;
    CodedRun run_;
};

}  // namespace trevask
