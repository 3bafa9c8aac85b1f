#include "core/refusal.h"

namespace trevask {

Refusal noDatasets() { return {"no datasets are listed: add at least one dataset file", {}}; }

Refusal outputIsDataset(const std::string& output) {
    return {"the output file is one of the listed datasets, which it would overwrite: " + output, {}};
}

Refusal cannotReadDataset(const std::string& path, std::size_t j, const ReadFailure& failure) {
    if (failure.kind == ReadFailure::Kind::CannotOpen)
        return {FileNotFoundText, path.empty() ? "an empty path as dataset " + std::to_string(j + 1) : path};
    return {"cannot read the dataset " + path + ": " + systemReason(failure.error), {}};
}

Refusal taxaVary(const std::string& path) { return {TaxaVaryText, path}; }

Refusal outgroupTooLarge(std::int32_t outgroupCount, std::int32_t taxonCount, const std::string& path) {
    return {"ERROR: the outgroup of " + std::to_string(outgroupCount) + " taxa is larger than the number of taxa (" +
                std::to_string(taxonCount) + ") in " + path,
            {}};
}

Refusal unequalLengths(const Dataset& dataset, std::size_t taxon) {
    return {"ERROR: the sequences of " + dataset.path + " are not all of the same length: taxon " +
                std::to_string(taxon + 1) + " (" + dataset.names[taxon] + ") has " +
                std::to_string(dataset.sequences[taxon].size()) + " characters, the first taxon " +
                std::to_string(dataset.length),
            {}};
}

Refusal cannotWrite(const std::string& output, Error error) {
    return {"cannot write the output file " + output + ": " + systemReason(error), {}};
}

Refusal readerOutputsNeedAFile(const std::string& output) {
    return {"the files for other programs are named after the output file, which must be a file: " + output +
                " is a device or pipe",
            {}};
}

Refusal cannotReadBack(const std::string& output, Error error) {
    return {"cannot read back the output file " + output + ": " + systemReason(error), {}};
}

}  // namespace trevask
