// Why a run stopped, and the one place where the texts for the user are made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "input/dataset.h"
#include "platform/error.h"

namespace trevask {

// The two failure texts that users know.
inline constexpr const char* FileNotFoundText = "file not found";
inline constexpr const char* TaxaVaryText = "ERROR: the number of taxa varies among datasets";

// A failure text, and the file it is about when the text does not name it.
struct Refusal {
    std::string message;
    std::string subject;
};

Refusal noDatasets();
Refusal outputIsDataset(const std::string& output);
// Dataset j (0-based) could not be read; `path` may be empty.
Refusal cannotReadDataset(const std::string& path, std::size_t j, const ReadFailure& failure);
Refusal taxaVary(const std::string& path);
Refusal outgroupTooLarge(std::int32_t outgroupCount, std::int32_t taxonCount, const std::string& path);
// Taxon `taxon` (0-based) of the dataset has `length` characters, the first one `firstLength`.
Refusal unequalLengths(const Dataset& dataset, std::size_t taxon);
Refusal cannotWrite(const std::string& output, Error error);
// The files for other programs were asked for with an output that is a device or pipe.
Refusal readerOutputsNeedAFile(const std::string& output);
Refusal cannotReadBack(const std::string& output, Error error);

}  // namespace trevask
