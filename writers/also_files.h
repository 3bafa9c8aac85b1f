// The files for other programs as one writer of the coded model: it opens the chosen
// files beside the output, checks each dataset before anything of it is written, feeds
// the shared matrix and writes every file at the end. Nothing is in place before the
// run's commit.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gaps/coding_writer.h"
#include "platform/output_target.h"
#include "writers/also_write.h"
#include "writers/gap_map.h"
#include "writers/iqtree_files.h"
#include "writers/shared_matrix.h"

namespace trevask {

// STEM: the output path without a final ".nex".
std::string alsoStem(const std::string& outputPath);

// The paths of the chosen files, in the order they are written.
std::vector<std::string> alsoPaths(const std::string& outputPath, const AlsoWrite& also);

struct AlsoFilesOptions {
    std::string outputPath;               // the PAUP file, which names them
    std::vector<std::string> laterPaths;  // the listed datasets after the first
    AlsoWrite also;
    unsigned threads = 0;
    std::function<std::string()> headerLine;  // the PAUP file's header comment
    std::size_t headerLength = 0;             // its length, known before its time is
    const GapMapBuilder* map = nullptr;       // the picture of STEM.map.svg, built by the run
};

class AlsoFiles final : public CodingWriter {
public:
    explicit AlsoFiles(AlsoFilesOptions options);
    ~AlsoFiles() override;

    // Opens every chosen file beside the output under a temporary name; a device or pipe
    // is refused. What the run may not replace is refused before (makeWriters).
    std::optional<OpenFailure> open() override;
    // The refusal of the dataset just recorded in `run`, before any writer takes it.
    std::optional<WriteProblem> check(const CodedRun& run, const DatasetCoding& coding) override;

    Status addDataset(const CodedRun& run, const DatasetCoding& coding) override;
    Status finish(const CodedRun& run) override;
    // Readies every written file to be put in place (OutputTarget::prepareCommit).
    Status prepareCommit() override;
    // Adds every file of the chosen set to `commit`: the written ones to be put in
    // place, the one left unwritten (STEM.bin.phy) to be removed, so that no file of
    // an earlier run's set is left beside files that no longer name it.
    void addTo(FileSetCommit& commit) override;

    // Lines for the user: renamed taxa, gap characters left out of the IQ-TREE files.
    std::vector<WriterNote> notes() const override;

private:
    struct File;
    std::optional<OpenFailure> openFile(const char* suffix);
    void makeWriters();
    OutputTarget& target(const std::string& suffix);
    Status failedOn(const std::string& suffix, Status status);

    AlsoFilesOptions options_;
    std::string stem_;
    std::vector<File> files_;
    SharedMatrix matrix_;
    std::vector<std::unique_ptr<CodingWriter>> writers_;  // all but the MrBayes file's
    std::unique_ptr<CodingWriter> mrbayes_;
    const IqtreeWriter* iqtree_ = nullptr;  // one of writers_, when chosen
    std::string headerLine_;  // taken once, before the files are written
    bool leftOutGaps_ = false;
};

}  // namespace trevask
