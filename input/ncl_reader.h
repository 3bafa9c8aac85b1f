// NEXUS and PHYLIP alignments read through NCL. NCL's own headers stay in
// ncl_reader.cpp; this is all the rest of the program sees of it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "input/dataset.h"
#include "input/matrix_reader.h"
#include "input/partitions.h"

namespace trevask {

enum class NclFormat { Nexus, Phylip };

// Cells are written back as one byte each: the file's gap symbol becomes `gap`, its
// missing symbol `missing` (a nucleotide-or-gap character), states and ambiguity sets
// their upper-case IUPAC letter.
// In protein data, states are their residue letters and a set of states X (B, Z and J
// for the pairs they stand for).
struct CellSymbols {
    char gap = '-';
    char missing = '?';
    DataType dataType = DataType::Dna;  // protein: only a protein matrix is read
};

struct NclAlignment {
    Dataset dataset;
    std::vector<Charset> charsets;  // NEXUS SETS or ASSUMPTIONS charsets, in file order
    // Why the charsets cannot split the matrix (a stride, a name defined twice), if they
    // cannot. It matters only to a split: a file is coded whole whatever its sets.
    std::optional<ReadProblem> charsetRefusal;
    bool ownMatrix = false;  // the matrix was read by our own reader, not by NCL
};

// The bytes of a file for NCL to read.
struct NclSource {
    ByteSource read;
    std::uint64_t start = 0;  // where the data start (past a byte-order mark)
    std::uint64_t size = 0;
    unsigned threads = 1;     // for our own reading of a large matrix
    // A NEXUS matrix read by our own reader where it can be (the same rows, on all
    // threads, one byte a cell); false: by NCL alone.
    bool ownMatrix = true;
    // For a PHYLIP file told by its first line alone, whose rest may still show other
    // data: asked before NCL reads a file our own reader did not take; false when NCL
    // is not to read it.
    std::function<bool()> stillPhylip;
};

// Reads one alignment from `source`, the file `path`. NCL takes a
// byte 0xFF for the end of its input and misreads what follows: the caller refuses such
// data first.
// PHYLIP is tried relaxed and strict, sequential and interleaved, as DNA, then as RNA.
// Refused with NCL's message and the line it names, or with what was found instead of
// one DNA, RNA or nucleotide matrix.
Result<NclAlignment, ReadProblem> readNclAlignment(const NclSource& source, const std::string& path, NclFormat format,
                                                   CellSymbols symbols = {});

}  // namespace trevask
