// One coding run: datasets in, the PAUP file and the files asked for beside it out, all
// put in place together or none. Used by the windows and the CLI.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/refusal.h"
#include "core/settings.h"
#include "input/format.h"
#include "writers/also_write.h"
#include "writers/gap_map.h"

namespace trevask {

struct RunSummary {
    std::int64_t taxonCount = 0;
    std::int64_t charCount = 0;  // NCHAR
    std::int64_t datasetCount = 0;
    std::int64_t gapCount = 0;
    std::int64_t informativeCount = 0;
};

struct RunOutcome {
    enum class Status { Done, Cancelled, Failed } status = Status::Done;
    Refusal::Kind refusalKind = Refusal::Kind::Failure;  // when Failed: what kind of refusal
    std::string message;  // the failure text (for the message window), empty otherwise
    std::string subject;  // the file the failure is about, when the message does not name it
    std::string reason;   // the system's reason, where the message keeps to the plain text
    std::string hint;     // a line after the failure text: what would let the run through
    std::string outputPath;  // the file written, when Done
    RunSummary summary;      // valid when Done
    // Lines for the user beside the outcome: columns of a split matrix in no charset,
    // trimmed names, taxa a dataset lacks or names that differ by place, and, when Done,
    // taxa renamed in the files for other programs and gap characters left out of the
    // IQ-TREE files. Empty when the run failed: its text says it all.
    std::vector<std::string> notes;
    // The picture of the run's gaps, when RunOptions::keepMap asked for it and the run is Done.
    std::shared_ptr<const GapMap> map;

    bool ok() const { return status == Status::Done; }
    // message, then ": " and subject, then ": " and reason, each when there is one.
    std::string fullText() const;
};

struct RunProgress {
    std::int64_t datasetIndex = 0;  // 0-based dataset being worked on
    std::int64_t datasetCount = 0;
    std::int64_t columnsScanned = 0;  // of the current dataset
    std::int64_t columnsTotal = 0;
};

struct RunOptions {
    // The time written into the header; the default is the local time of the clock.
    std::function<std::tm()> clock;
    unsigned threads = 0;  // threads for reading large datasets and for the gap scan; 0: one per core
    // When set, the file is written beside the output and renamed over it only when
    // the run ends well: a failed run leaves an existing output untouched.
    bool replaceOnSuccess = false;
    // Called on the run's thread as datasets are read and scanned.
    std::function<void(const RunProgress&)> progress;
    // Asked on the run's thread between its steps: before each dataset is read, before it
    // is coded and before it is written, before the files are finished and before they are
    // put in place. Once it says true the run ends as Cancelled; with replaceOnSuccess
    // every earlier file is then as it was and no new one is left.
    std::function<bool()> stopRequested;
    // Names and paths in the outcome's texts quoted whole, for a window that shows all of
    // a text; by default a long one is shortened (shortText).
    bool wholeTexts = false;
    // The texts name the desktop's menu items where they name a choice (MenuWording).
    bool menuWording = false;
    // Extra files for other programs; they need an output that is a regular file.
    AlsoWrite also;
    // How every dataset is read: told from each file's content, or forced.
    InputFormat inputFormat = InputFormat::Detect;
    // Each charset of a NEXUS file's SETS or ASSUMPTIONS block coded as a dataset of its own.
    bool splitByCharsets = false;
    // A RAxML-style partition file ("DNA, gene1 = 1-500") whose sets split every file.
    std::string partitionFile;
    // Taxa matched by name across datasets instead of by position: the run's taxa are
    // the union of the datasets' taxa, and a taxon that a dataset lacks is unknown there.
    bool matchNames = false;
    // Keep the picture of the gaps for the caller (RunOutcome::map), whether or not it is written.
    bool keepMap = false;
};

// Asks for the output path (the save dialog); nullopt means cancelled.
using OutputChooser = std::function<std::optional<std::string>()>;

// The local time now, as std::localtime gives it.
std::tm localClock();

class CodingRun {
public:
    CodingRun(const RunSettings& settings, RunOptions options = {});

    // Refuses an empty list before anything is asked; otherwise asks `chooseOutput`,
    // then reads, codes and writes every dataset in list order and assembles the file.
    // Failures: "file not found" (and the path as subject) for a dataset that cannot
    // be opened, the taxa-vary text, and clear texts for the other refusals.
    RunOutcome run(const std::vector<std::string>& datasetPaths, const OutputChooser& chooseOutput);

    // The same with a fixed output path.
    RunOutcome run(const std::vector<std::string>& datasetPaths, const std::string& outputPath);

private:
    const RunSettings& settings_;
    RunOptions options_;
};

}  // namespace trevask
