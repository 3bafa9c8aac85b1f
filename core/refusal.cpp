#include "core/refusal.h"

#include <algorithm>
#include <unordered_map>

#include "platform/short_text.h"

namespace trevask {
namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names as NEXUS readers match them: ASCII letters of either case are one letter.
struct NameHash {
    std::size_t operator()(std::string_view name) const {
        std::size_t hash = 14695981039346656037ULL;
        for (const char c : name) hash = (hash ^ static_cast<unsigned char>(asciiLower(c))) * 1099511628211ULL;
        return hash;
    }
};
struct NameEqual {
    bool operator()(std::string_view a, std::string_view b) const {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](char x, char y) { return asciiLower(x) == asciiLower(y); });
    }
};

std::string taxon(std::size_t i, const std::string& name) {
    return "taxon " + std::to_string(i + 1) + " (" + shortText(name) + ")";
}

}  // namespace

Refusal noDatasets() { return {"no datasets are listed: add at least one dataset file", {}, {}}; }

Refusal outputIsDataset(const std::string& output) {
    return {"the output file is one of the listed datasets, which it would overwrite: " + shortText(output), {}, {}};
}

Refusal cannotReadDataset(const std::string& path, std::size_t j, const ReadFailure& failure) {
    if (failure.kind != ReadFailure::Kind::CannotOpen)
        return {"cannot read the dataset " + shortText(path) + ": " + systemReason(failure.error), {}, {}};
    Refusal notFound{FileNotFoundText, path.empty() ? "an empty path as dataset " + std::to_string(j + 1) : shortText(path),
                     {}};
    if (failure.error.code != ENOENT) notFound.reason = systemReason(failure.error);  // there, but not to be opened
    return notFound;
}

Refusal outOfMemory(const std::string& path) {
    return {"out of memory while reading and coding the dataset " + shortText(path), {}, {}};
}

Refusal outOfMemoryAssembling(const std::string& output) {
    return {"out of memory while assembling the output file " + shortText(output), {}, {}};
}

Refusal noTaxa(const std::string& path) {
    return {"ERROR: no taxa were found in " + shortText(path) + ": no name starts with '>'", {}, {}};
}

std::optional<Refusal> sameNames(const Dataset& dataset) {
    std::unordered_map<std::string_view, std::size_t, NameHash, NameEqual> seen;
    for (std::size_t i = 0; i < dataset.names.size(); ++i) {
        const auto [first, added] = seen.emplace(dataset.names[i], i);
        if (added) continue;
        return Refusal{"ERROR: two taxa of " + shortText(dataset.path) +
                           " have the same name, which NEXUS readers refuse: " +
                           taxon(first->second, dataset.names[first->second]) + " and " + taxon(i, dataset.names[i]),
                       {}, {}};
    }
    return std::nullopt;
}

Refusal taxaVary(const std::string& path) { return {TaxaVaryText, shortText(path), {}}; }

Refusal outgroupTooLarge(std::int32_t outgroupCount, std::int32_t taxonCount, const std::string& path) {
    return {"ERROR: the outgroup of " + std::to_string(outgroupCount) + " taxa is larger than the number of taxa (" +
                std::to_string(taxonCount) + ") in " + shortText(path),
            {}, {}};
}

Refusal unequalLengths(const Dataset& dataset, std::size_t i) {
    return {"ERROR: the sequences of " + shortText(dataset.path) + " are not all of the same length: " +
                taxon(i, dataset.names[i]) + " has " + std::to_string(dataset.sequences[i].size()) +
                " characters, the first taxon " + std::to_string(dataset.length),
            {}, {}};
}

Refusal cannotWrite(const std::string& output, Error error) {
    return {"cannot write the output file " + shortText(output) + ": " + systemReason(error), {}, {}};
}

Refusal readerOutputsNeedAFile(const std::string& output) {
    return {"the files for other programs are named after the output file, which must be a file: " +
                shortText(output) + " is a device or pipe",
            {}, {}};
}

Refusal cannotReadBack(const std::string& output, Error error) {
    return {"cannot read back the output file " + shortText(output) + ": " + systemReason(error), {}, {}};
}

}  // namespace trevask
