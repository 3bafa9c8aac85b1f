// The files for other programs as one writer of the coded model: it opens the chosen
// files beside the output, checks each dataset before anything of it is written, feeds
// the shared matrix and writes every file at the end. Nothing is in place before commit().
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gaps/coding_writer.h"
#include "platform/file_set_commit.h"
#include "platform/output_target.h"
#include "writers/also_write.h"
#include "writers/iqtree_files.h"
#include "writers/shared_matrix.h"

namespace trevask {

// STEM: the output path without a final ".nex".
std::string alsoStem(const std::string& outputPath);

// The paths of the chosen files, in the order they are written.
std::vector<std::string> alsoPaths(const std::string& outputPath, const AlsoWrite& also);

// Why the files cannot be written: a problem of the run, or else the system's error for `path`.
struct AlsoFailure {
    std::optional<WriteProblem> problem;
    std::string path;
    Error error;
};

struct AlsoFilesOptions {
    AlsoWrite also;
    unsigned threads = 0;
    std::function<std::string()> headerLine;  // the PAUP file's header comment
    std::size_t headerLength = 0;             // its length, known before its time is
};

class AlsoFiles final : public CodingWriter {
public:
    explicit AlsoFiles(AlsoFilesOptions options);
    ~AlsoFiles() override;

    // Opens every chosen file beside `outputPath` under a temporary name. Refused: a file
    // that is one of `datasets` or the `partitionFile` that splits them, an IQ-TREE name
    // that its partition file cannot hold.
    std::optional<AlsoFailure> open(const std::string& outputPath, const std::vector<std::string>& datasets,
                                      const std::string& partitionFile = {});
    // The refusal of the dataset just recorded in `run`, before any writer takes it.
    std::optional<WriteProblem> check(const CodedRun& run, const DatasetCoding& coding);

    Status addDataset(const CodedRun& run, const DatasetCoding& coding) override;
    Status finish(const CodedRun& run) override;
    // Readies every written file to be put in place (OutputTarget::prepareCommit).
    Status prepareCommit();
    // Puts every written file in place.
    Status commit();
    // Adds every file of the chosen set to `commit`: the written ones to be put in
    // place, the one left unwritten (STEM.bin.phy) to be removed, so that no file of
    // an earlier run's set is left beside files that no longer name it.
    void addTo(FileSetCommit& commit);

    // The file a failed call was about.
    const std::string& failedPath() const { return failedPath_; }
    // Lines for the user: renamed taxa, gap characters left out of the IQ-TREE files.
    std::vector<std::string> notes() const;

private:
    struct File;
    std::optional<AlsoFailure> sharedFile(const std::string& outputPath) const;
    std::optional<AlsoFailure> openFile(const char* suffix, const std::vector<std::string>& datasets,
                                          const std::string& partitionFile);
    void makeWriters();
    OutputTarget& target(const std::string& suffix);
    Status failedOn(const std::string& suffix, Status status);

    AlsoFilesOptions options_;
    std::string stem_;
    std::vector<std::string> laterPaths_;  // the listed datasets after the first
    std::vector<File> files_;
    SharedMatrix matrix_;
    std::vector<std::unique_ptr<CodingWriter>> writers_;  // all but the MrBayes file's
    std::unique_ptr<CodingWriter> mrbayes_;
    const IqtreeWriter* iqtree_ = nullptr;  // one of writers_, when chosen
    std::string headerLine_;  // taken once, before the files are written
    std::string failedPath_;
    bool leftOutGaps_ = false;
};

}  // namespace trevask
