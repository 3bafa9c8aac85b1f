// The blocks and charsets of a NEXUS file, counted before NCL reads it: NCL's lists of
// blocks and sets take time that grows with the square of their number (20,000 DATA
// blocks took minutes), so a file with more than any dataset holds is refused first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "input/matrix_reader.h"

namespace trevask {

// More than any NEXUS file of a dataset holds.
inline constexpr std::size_t MostNexusBlocks = 1000;
inline constexpr std::size_t MostNexusCharsets = 10000;

// The refusal of a NEXUS file of `size` bytes from `start` on (`path` names it): more
// than one DATA or CHARACTERS block (only one matrix can be coded), more than
// MostNexusBlocks blocks, or more than MostNexusCharsets CHARSET commands; the text
// says what and on which line. Comments and quoted words are read as NEXUS reads them.
// nullopt when none, or when the file cannot be read (the reading that follows says so).
std::optional<std::string> nexusBoundsProblem(const ByteSource& read, std::uint64_t start, std::uint64_t size,
                                              const std::string& path);

}  // namespace trevask
