// A writer of the coded model: the PAUP file is one, each reader-ready output another.
#pragma once

#include "gaps/coding.h"
#include "gaps/coded_run.h"
#include "platform/error.h"

namespace trevask {

class CodingWriter {
public:
    virtual ~CodingWriter() = default;
    // Each dataset in list order once it is taken, before addDataset(): a writer may
    // write what needs no gaps here, which may run while they are scanned, on another
    // thread. `run` holds the taxa; it may not yet record the dataset.
    virtual Status addSequences(const CodedRun&, const Dataset&) { return {}; }
    // Each dataset in list order, once coded; `run` already records it. Only this
    // dataset's sequences are held: a writer keeps what it needs of them.
    virtual Status addDataset(const CodedRun& run, const DatasetCoding& coding) = 0;
    // After the last dataset of a run that went well.
    virtual Status finish(const CodedRun& run) = 0;
};

}  // namespace trevask
