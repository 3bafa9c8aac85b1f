// Clustal alignments (".aln"), read by our own parser: NCL's reader misreads some
// malformed files (sizes of terabytes from values it never set) and is several times
// slower than the rest of a run.
#pragma once

#include <string>
#include <string_view>

#include "input/dataset.h"
#include "input/read_problem.h"
#include "platform/error.h"

namespace trevask {

// A Clustal title line (isClustalTitle: CLUSTAL, MUSCLE, PROBCONS, MSAPROBS, Kalign; after a UTF-8
// byte-order mark), then blocks separated by blank
// lines: one line a taxon, "NAME SEQUENCE" with an optional residue count, in the same
// order in every block; lines that start with a blank (the conservation marks) are skipped.
// Cells are nucleotides or IUPAC codes in either case, '-' and '?'; they are written in
// upper case, X kept as X, as every format reads it. Protein cells are letters, '-' and '?', in upper case. Refused
// with the line and what was found instead of what was expected.
Result<Dataset, ReadProblem> parseClustal(std::string_view text, const std::string& path,
                                          DataType dataType = DataType::Dna);

}  // namespace trevask
