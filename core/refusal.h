// Why a run stopped, and the one place where the texts for the user are made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gaps/letters.h"
#include "input/dataset.h"
#include "input/partitions.h"
#include "platform/error.h"
#include "writers/also_write.h"
#include "gaps/coding_writer.h"

namespace trevask {

// The two failure texts that users know.
inline constexpr const char* FileNotFoundText = "file not found";
inline constexpr const char* TaxaVaryText = "ERROR: the number of taxa varies among datasets";

// A failure text, the file it is about when the text does not name it, and the
// system's reason where the text keeps to the plain words users know. Names and paths
// are quoted in their short form (shortText).
struct Refusal {
    // Failure: the run failed (a file, the data, the system). Request: the run was asked
    // for what it never does, such as replacing a file that holds a user's dataset;
    // RequestOfAlso the same about the files for other programs that were asked for.
    enum class Kind { Failure, Request, RequestOfAlso };

    std::string message;
    std::string subject;
    std::string reason;
    // A line for the user after the text: what would let the run through.
    std::string hint{};
    Kind kind = Kind::Failure;
};

Refusal noDatasets();
Refusal outputIsDataset(const std::string& output);
Refusal outputIsPartitionFile(const std::string& output);
// The text of what a reader found wrong, naming the file and, where it has one, the line.
std::string problemText(const ReadProblem& problem);
// The note of the columns of `path` that no set holds and that a split leaves out, in runs.
std::string columnsLeftOut(const std::string& path, const std::vector<ColumnSpan>& left);
// The warning for a FASTA-like file at `path` whose lines end in a carriage return alone.
std::string linesRunTogether(const std::string& path);
// Dataset j (0-based) could not be read; `path` may be empty. A dataset that is there
// but cannot be opened keeps the system's reason.
Refusal cannotReadDataset(const std::string& path, std::size_t j, const ReadFailure& failure);
Refusal outOfMemory(const std::string& path);
Refusal outOfMemoryAssembling(const std::string& output);
// A dataset in which no name token was found.
Refusal noTaxa(const std::string& path);
// The same, saying what the file looks like when it holds anything.
Refusal noTaxa(const Dataset& dataset);
// The first two taxa whose names a NEXUS reader cannot tell apart (ASCII case ignored).
std::optional<Refusal> sameNames(const Dataset& dataset);
// The first taxon with an empty name (a '>' alone): a NEXUS reader takes its sequence for its name.
std::optional<Refusal> emptyName(const Dataset& dataset);
// How the texts name the choices of a run: by the command line's options, or by the
// desktop's menu items. While a MenuWording lives on the calling thread, the texts made
// there name the menu items. Scopes nest.
class MenuWording {
public:
    MenuWording();
    ~MenuWording();
    MenuWording(const MenuWording&) = delete;
    MenuWording& operator=(const MenuWording&) = delete;

private:
    bool before_;
};

// The taxa-vary text, with a hint at matching taxa by name.
Refusal taxaVary(const std::string& path);
// The note for a dataset whose taxon at `position` (0-based) has another name than the
// first dataset's taxon there: the rows are matched by position all the same.
std::string namesDifferByPosition(const std::string& path, std::size_t position, const std::string& here,
                                  const std::string& first);
// Taxon `taxon` (0-based) of the dataset and taxon `known` of the run's taxa matched by
// name have names that differ in letter case alone.
Refusal namesDifferInCase(const Dataset& dataset, std::size_t taxon, const std::string& known);
// Taxa matched by name read every dataset twice, and `path` is a pipe or a device.
Refusal readTwiceNeedsAFile(const std::string& path);
// A dataset whose taxa were not those found when the run first read it.
Refusal taxaChanged(const std::string& path);
// The note for a dataset that lacks some of the run's taxa matched by name.
std::string lacksTaxa(const std::string& path, const std::vector<std::int32_t>& lacked,
                      const std::vector<std::string>& names);
// A letter of a dataset read as DNA that no DNA holds.
Refusal notDna(const Dataset& dataset, const ForeignLetter& letter);
// A dataset with more columns or taxa than the gap coding can number.
Refusal tooLargeToCode(const Dataset& dataset);
Refusal outgroupTooLarge(std::int32_t outgroupCount, std::int32_t taxonCount, const std::string& path);
// Taxon `taxon` (0-based) of the dataset has `length` characters, the first one `firstLength`.
Refusal unequalLengths(const Dataset& dataset, std::size_t taxon);
// The note of the names of `path` that the trailing "x" trim changed (taxon, name as written).
std::string namesTrimmed(const std::string& path, const std::vector<std::pair<std::size_t, std::string>>& trimmed);
// The partition file could not be read (the system's reason) or parsed (the parser's text names it and says why).
Refusal cannotReadPartitions(const ReadFailure& failure);
Refusal cannotWrite(const std::string& output, Error error);
// The first pass of `output` could not be written in the temporary folder.
Refusal cannotWriteTemporary(const std::string& folder, bool fromTmpdir, const std::string& output, Error error);
// The files for other programs were asked for with an output that is a device or pipe.
Refusal alsoNeedsAFile(const std::string& output);
Refusal cannotReadBack(const std::string& output, Error error);
// The command line's texts: a SOURCE_DATE_EPOCH beyond 0..`latest`; an output that names
// a standard descriptor closed at start; a word of --also that names no file, an empty
// list.
std::string epochRefused(long long latest);
std::string outputClosedAtStart(const std::string& output);
std::string unknownAlsoWord(const std::string& word);
std::string emptyAlsoList();

// The line for the user that a writer's note stands for.
std::string noteText(const WriterNote& note);
// A writer's failure, by its step and file; `output` is the run's PAUP file.
Refusal writeFailure(const Error& error, const std::string& output);
// What keeps the files for other programs (those of `also`) from being written; `names` are the run's.
Refusal writeRefusal(const WriteProblem& problem, const std::vector<std::string>& names, const AlsoWrite& also);

// The gap map window before a Make has gone well.
std::string gapMapWaitsForMake();
// "Save picture…" could not write `path`.
std::string cannotSavePicture(const std::string& path, const Error& error);

}  // namespace trevask

namespace trevask {

// A failure text for a window that shows it whole: what went wrong and the file's own
// name on the first line, the folder of the file on the next ("Folder: ..."). The file is
// the `subject` when there is one, else the first of `paths` (the run's datasets, output
// and the files beside it) that the message names, which it then names by its own name.
// A text about no file of `paths` is message, subject and reason as fullText joins them.
std::string fileFirstText(const std::string& message, const std::string& subject, const std::string& reason,
                          const std::vector<std::string>& paths);

// What a run that ended well wrote, in a line: "Wrote study.nex (4 taxa, 18 characters, 2
// datasets, 6 gaps, 2 informative), study.mb.nex in /data". `files` are the paths of the
// files written, the output first; the folder is that of the output, when it has one.
std::string writtenText(std::int64_t taxa, std::int64_t characters, std::int64_t datasets, std::int64_t gaps,
                        std::int64_t informative, const std::vector<std::string>& files);

}  // namespace trevask
