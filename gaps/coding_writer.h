// The contract of every file a run writes: the PAUP file is one writer, the files for
// other programs another. The run opens them all before it reads a dataset, hands each
// dataset to each, finishes them, readies them all and only then puts them in place,
// all together.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "gaps/coded_run.h"
#include "gaps/coding.h"
#include "input/format.h"
#include "platform/error.h"
#include "platform/file_set_commit.h"

namespace trevask {

// What keeps a writer from writing what the run holds or asks for; the run words it
// (core/refusal.cpp).
struct WriteProblem {
    enum class Kind {
        EmptyName,      // taxon `taxon` of `path` has no name
        NamesAlike,     // taxa `other` and `taxon` of `path` are written alike (letter case aside); `taxon` as `written`
        NameTooLong,    // taxon `taxon` of `path` is written as `written`, too long for MrBayes
        RefusedDna,     // taxon `taxon` of `path` holds `byte` in `column`
        RefusedResidue,  // the same in protein data
        NoCharacters,   // `path` holds no taxa or no columns
        IqtreeName,     // the IQ-TREE file name `path` holds `byte`
        IsDataset,      // the file `path` is one of the listed datasets
        IsPartitionFile,  // the file `path` is the run's partition file
        StreamedFile,   // the file `path` is a device or pipe
        SameFile,       // the file `path` leads to the same file as `written`, another file of the run
        HoldsDataset,   // the file `path` holds a dataset of the user's, of `format`; `written`
                        // names the file an earlier run would have left beside it, if any
        StreamedOutput,  // files named after the output `path` were asked for, and it is a device or pipe
    } kind;
    std::string path;
    std::size_t taxon = 0;   // 0-based
    std::size_t other = 0;   // 0-based
    std::size_t column = 0;  // 0-based
    char byte = 0;
    std::string written;
    bool output = false;  // `path` is the run's output (the PAUP file), not a file beside it
    InputFormat format = InputFormat::Detect;
};

// What a writer tells the user about the files it wrote; the run words it.
struct WriterNote {
    enum class Kind {
        TaxonRenamed,  // `text` is "OLD -> NEW": the name as given and as written for other programs
        GapsLeftOut,   // the IQ-TREE files leave out the gap characters; `text` is the file not written
    } kind;
    std::string text;
};

// Why a writer cannot be opened: a problem of the run, or else the system's error, which
// names the file and the step.
struct OpenFailure {
    std::optional<WriteProblem> problem;
    Error error;
};

// Failures other than refusals carry the file and the step they happened in (Error::at),
// so the run never asks a writer afterwards where it failed.
class CodingWriter {
public:
    virtual ~CodingWriter() = default;

    // Before any dataset is read: refuses what the writer cannot write and creates its
    // files, none of them in place yet.
    virtual std::optional<OpenFailure> open() { return std::nullopt; }
    // The dataset that `run` has just recorded, before any writer takes it: why this
    // writer cannot write it, or nullopt.
    virtual std::optional<WriteProblem> check(const CodedRun&, const DatasetCoding&) { return std::nullopt; }
    // Each dataset in list order once it is taken, before addDataset(): a writer may
    // write what needs no gaps here, which may run while they are scanned, on another
    // thread. `run` holds the taxa; it may not yet record the dataset.
    virtual Status addSequences(const CodedRun&, const Dataset&) { return {}; }
    // Each dataset in list order, once coded; `run` already records it. Only this
    // dataset's sequences are held: a writer keeps what it needs of them.
    virtual Status addDataset(const CodedRun& run, const DatasetCoding& coding) = 0;
    // After the last dataset of a run that went well.
    virtual Status finish(const CodedRun& run) = 0;
    // Readies every finished file to be put in place, so that what is left is a rename.
    virtual Status prepareCommit() { return {}; }
    // Adds the writer's files to the run's one commit, which puts every file of the run
    // in place or none (FileSetCommit).
    virtual void addTo(FileSetCommit&) {}
    // What the user is told about what was written, once the run is done.
    virtual std::vector<WriterNote> notes() const { return {}; }
};

}  // namespace trevask
