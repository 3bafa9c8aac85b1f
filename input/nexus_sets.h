// Character sets written as NEXUS commands, read by our own small parser: the CHARSET and
// CHARPARTITION commands of a SETS block (as IQ-TREE's partition files and pipelines write
// them), and MrBayes' own "charset", "partition NAME = N: ...;" and "set partition = NAME;".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/partitions.h"

namespace trevask {

// The sets that the commands of `text` define, in file order: the partition that a "set
// partition = NAME" chooses, else the charsets, else the first partition's subsets. A
// subset given by one charset's name takes that name; other subsets take their own, or
// NAME_K for the K-th subset of a MrBayes partition. Comments and quoted names are
// read as NEXUS reads them; commands other than these are passed over. Refused: a
// strided range ("1-500\3"), a column that is not a whole number, a name that no charset
// defines, a charset defined twice.
Result<std::vector<Charset>, ReadProblem> parseNexusSets(std::string_view text, const std::string& path);

// Whether the text starts as a NEXUS file does: "#NEXUS" after white space, comments and
// a UTF-8 byte-order mark.
bool startsAsNexus(std::string_view text);

}  // namespace trevask
