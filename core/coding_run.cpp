#include "core/coding_run.h"

#include <memory>
#include <new>
#include <thread>
#include <utility>

#include "core/coder.h"
#include "input/dataset.h"
#include "input/sources.h"
#include "input/taxon_union.h"
#include "platform/file_io.h"
#include "platform/file_set_commit.h"
#include "platform/output_target.h"
#include "platform/parallel.h"
#include "platform/short_text.h"
#include "writers/run_stamp.h"
#include "writers/writer_list.h"

namespace trevask {

std::string RunOutcome::fullText() const {
    const std::string text = subject.empty() ? message : message + ": " + subject;
    return reason.empty() ? text : text + ": " + reason;
}

std::tm localClock() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

namespace {

RunOutcome cancelled() {
    RunOutcome outcome;
    outcome.status = RunOutcome::Status::Cancelled;
    return outcome;
}

RunOutcome failure(Refusal refusal) {
    RunOutcome outcome;
    outcome.status = RunOutcome::Status::Failed;
    outcome.refusalKind = refusal.kind;
    outcome.message = std::move(refusal.message);
    outcome.subject = std::move(refusal.subject);
    outcome.reason = std::move(refusal.reason);
    outcome.hint = std::move(refusal.hint);
    return outcome;
}

// One run, from the chosen files to the committed ones.
class Run {
public:
    Run(const RunSettings& settings, const RunOptions& options, const std::vector<std::string>& paths)
        : settings_(settings), options_(options), paths_(paths),
          coder_(settings, options.threads, [this](std::int64_t done, std::int64_t all) { report(done, all); }) {}

    RunOutcome execute(const std::string& outputPath);

private:
    std::optional<Refusal> openWriters();
    std::optional<Refusal> readSplitRule();
    std::optional<Refusal> gatherTaxa();
    std::optional<Refusal> arrangeByName(Dataset& dataset);
    std::optional<Refusal> codeFile(std::size_t j);
    std::optional<Refusal> codeDataset(Dataset dataset);
    Status addSequences(const CodedRun& run, const Dataset& dataset);
    void noteNamesByPosition(const Dataset& dataset);
    std::optional<Refusal> finishWriters();
    Refusal refusalOf(const OpenFailure& failure) const;
    // Asks stopRequested, and keeps its yes for the steps that follow.
    bool stopped();
    std::tm headerTime();
    InputOptions inputOptions() const {
        InputOptions input{options_.inputFormat, options_.threads, settings_.fastaNaming};
        input.naming.dataType = input.dataType = settings_.dataType;
        return input;
    }
    void report(std::int64_t scanned, std::int64_t total) const;

    const RunSettings& settings_;
    const RunOptions& options_;
    const std::vector<std::string>& paths_;
    Coder coder_;
    std::string output_;
    std::size_t current_ = 0;  // the dataset being worked on
    std::optional<std::tm> time_;  // taken once, so that every file shows the same
    WriterList writers_;           // the PAUP file first
    bool rowsDuringScan_ = false;
    SplitRule split_;
    std::vector<std::string> notes_;
    std::optional<TaxonUnion> taxa_;  // with taxa matched by name, the run's taxa
    bool stopped_ = false;
};

RunOutcome Run::execute(const std::string& outputPath) {
    // One pool of threads serves the reading and the scan of every dataset.
    ThreadPool pool(options_.threads);
    const PoolForThisThread poolForTheRun(pool);
    output_ = outputPath;
    if (auto refused = openWriters()) return failure(std::move(*refused));
    try {
        if (auto refused = gatherTaxa()) return failure(std::move(*refused));
        if (stopped()) return cancelled();
    } catch (const std::bad_alloc&) {
        return failure(outOfMemory(paths_[current_]));
    }
    // The output takes the dataset's rows while its gaps are scanned; with files for
    // other programs, which may refuse the dataset, it takes them while those take the
    // coded dataset. The picture of the gaps refuses nothing.
    rowsDuringScan_ = !options_.also.anyMatrix();
    for (current_ = 0; current_ < paths_.size(); ++current_) {
        try {
            if (auto refused = codeFile(current_)) return failure(std::move(*refused));
            if (stopped()) return cancelled();
        } catch (const std::bad_alloc&) {
            return failure(outOfMemory(paths_[current_]));
        }
    }
    if (auto refused = finishWriters()) return failure(std::move(*refused));
    if (stopped()) return cancelled();
    // Every file is readied before any is put in place: what can still fail after that
    // is a rename in the output's folder.
    for (const auto& writer : writers_)
        if (Status ready = writer->prepareCommit(); !ready) return failure(writeFailure(ready.error(), output_));
    // The outcome is made before the files are put in place: once they are, nothing may fail.
    const CodedRun& run = coder_.run();
    RunOutcome outcome;
    outcome.outputPath = outputPath;
    outcome.summary = {run.taxonCount, run.charCount(), static_cast<std::int64_t>(run.datasets.size()),
                       run.gapCount(), run.informativeCount()};
    outcome.notes = std::move(notes_);
    for (const auto& writer : writers_)
        for (const WriterNote& note : writer->notes()) outcome.notes.push_back(noteText(note));
    if (options_.keepMap)
        for (const auto& writer : writers_)
            if (auto* map = dynamic_cast<GapMapBuilder*>(writer.get())) outcome.map = std::make_shared<const GapMap>(map->take());
    // The output, first of the list, goes in place last, so that it is never newer than
    // the files beside it.
    FileSetCommit commit;
    for (auto writer = writers_.rbegin(); writer != writers_.rend(); ++writer) (*writer)->addTo(commit);
    const OutputTarget* unstamped = nullptr;
    if (Status stamped = stampRun(commit, options_.threads, unstamped); !stamped)
        return failure(writeFailure(stamped.error().at(Step::Write, unstamped->path()), output_));
    if (Status committed = commit.commit(); !committed)
        return failure(writeFailure(committed.error().at(Step::Write, commit.failed()->path()), output_));
    return outcome;
}

// Every file is opened, and everything that a writer refuses is refused, before the
// first dataset is read.
std::optional<Refusal> Run::openWriters() {
    WriterChoices choices;
    choices.output = output_;
    choices.way = options_.replaceOnSuccess ? OutputTarget::Way::Replace : OutputTarget::Way::InPlace;
    choices.paup = paupOptionsOf(settings_);
    choices.paup.threads = options_.threads;
    choices.clock = [this] { return headerTime(); };
    choices.datasets = paths_;
    choices.partitionFile = options_.partitionFile;
    choices.also = options_.also;
    choices.also.dataType = settings_.dataType;
    choices.threads = options_.threads;
    choices.keepMap = options_.keepMap;
    choices.classes = gapClassesOf(settings_);
    Result<WriterList, OpenFailure> made = makeWriters(choices);
    if (!made) return refusalOf(made.error());
    writers_ = std::move(made.value());
    if (auto failed = writers_.front()->open()) return refusalOf(*failed);
    if (auto refused = readSplitRule()) return refused;
    for (std::size_t w = 1; w < writers_.size(); ++w)
        if (auto failed = writers_[w]->open()) return refusalOf(*failed);
    return std::nullopt;
}

Refusal Run::refusalOf(const OpenFailure& failure) const {
    if (failure.problem) return writeRefusal(*failure.problem, {}, options_.also);
    return writeFailure(failure.error, output_);
}

// The files are finished in list order, the PAUP file first.
std::optional<Refusal> Run::finishWriters() {
    for (std::size_t w = 0; w < writers_.size(); ++w) {
        try {
            if (Status finished = writers_[w]->finish(coder_.run()); !finished)
                return writeFailure(finished.error(), output_);
        } catch (const std::bad_alloc&) {
            if (w == 0) return outOfMemoryAssembling(output_);
            throw;
        }
    }
    return std::nullopt;
}

std::tm Run::headerTime() {
    if (!time_) time_ = options_.clock ? options_.clock() : localClock();
    return *time_;
}

std::optional<Refusal> Run::readSplitRule() {
    split_.byCharsets = options_.splitByCharsets;
    if (options_.partitionFile.empty()) return std::nullopt;
    auto sets = readPartitionFile(options_.partitionFile);
    if (!sets) return cannotReadPartitions(sets.error());
    split_.partitions = std::move(*sets);
    return std::nullopt;
}

// Taxa matched by name: every file is read for its names before any is coded, since the
// first dataset's rows already hold every taxon of the run. What is read is not kept:
// the run holds one file at a time, as without matching, and reads each again to code
// it (from the page cache, which cost less than the page faults of keeping them all did).
// A file's sets share its taxa.
std::optional<Refusal> Run::gatherTaxa() {
    if (!options_.matchNames) return std::nullopt;
    taxa_.emplace();
    for (current_ = 0; current_ < paths_.size() && !stopped(); ++current_) {
        report(0, 0);
        // A pipe or a device gives its data once: the second reading would find none.
        if (const Result<FileInfo> info = fileInfo(paths_[current_]); info && !info->regular && !info->folder)
            return readTwiceNeedsAFile(paths_[current_]);
        const Result<InputFile, ReadFailure> file = readInputFile(paths_[current_], inputOptions());
        if (!file) return cannotReadDataset(paths_[current_], current_, file.error());
        const Dataset& dataset = file->dataset;
        if (dataset.taxonCount == 0) return noTaxa(dataset);
        if (auto nameless = emptyName(dataset)) return nameless;
        if (auto twins = sameNames(dataset)) return twins;
        if (const auto clash = taxa_->add(dataset.names))
            return namesDifferInCase(dataset, clash->taxon, taxa_->names()[clash->known]);
    }
    return std::nullopt;
}

// The dataset's rows in the run's order, with rows of '?' for the taxa it lacks.
std::optional<Refusal> Run::arrangeByName(Dataset& dataset) {
    for (std::size_t i = 1; i < dataset.sequences.size(); ++i)
        if (static_cast<std::int64_t>(dataset.sequences[i].size()) != dataset.length)
            return unequalLengths(dataset, i);
    if (!taxa_->arrange(dataset, '?')) return taxaChanged(dataset.path);
    if (!dataset.lackedTaxa.empty()) notes_.push_back(lacksTaxa(dataset.path, dataset.lackedTaxa, dataset.names));
    return std::nullopt;
}

// A listed file stands for one dataset, or for one per charset when it is split.
// A stopped run's steps return as if done; the run's loop then ends it as cancelled.
std::optional<Refusal> Run::codeFile(std::size_t j) {
    if (stopped()) return std::nullopt;
    report(0, 0);
    Result<DatasetSource, ReadFailure> source = DatasetSource::open(paths_[j], inputOptions(), split_);
    if (!source) return cannotReadDataset(paths_[j], j, source.error());
    // The names label the rows: the first file's, or with taxa matched by name every file's.
    if ((j == 0 || options_.matchNames) && !source->trimmedNames().empty()) notes_.push_back(namesTrimmed(paths_[j], source->trimmedNames()));
    if (!source->leftOut().empty()) notes_.push_back(columnsLeftOut(paths_[j], source->leftOut()));
    if (source->crLineEnds()) notes_.push_back(linesRunTogether(paths_[j]));
    for (std::size_t k = 0; k < source->count() && !stopped(); ++k)
        if (auto refused = codeDataset(source->take(k))) return refused;
    return std::nullopt;
}

// Rows are matched by position: a later dataset that names a taxon otherwise than the
// first dataset did at that place most likely holds its taxa in another order.
void Run::noteNamesByPosition(const Dataset& dataset) {
    const std::vector<std::string>& first = coder_.run().names;
    if (coder_.run().datasets.empty() || dataset.names.size() != first.size()) return;
    for (std::size_t i = 0; i < first.size(); ++i)
        if (dataset.names[i] != first[i]) {
            notes_.push_back(namesDifferByPosition(dataset.path, i, dataset.names[i], first[i]));
            return;
        }
}

std::optional<Refusal> Run::codeDataset(Dataset dataset) {
    if (taxa_) {
        if (dataset.taxonCount == 0) return noTaxa(dataset);
        if (auto refused = arrangeByName(dataset)) return refused;
    } else {
        noteNamesByPosition(dataset);
    }
    Status rows;
    Coder::Alongside rowsAlongside;
    if (rowsDuringScan_)
        rowsAlongside = [&](const CodedRun& run, const Dataset& taken) { rows = addSequences(run, taken); };
    Result<DatasetCoding, Refusal> coding = coder_.add(std::move(dataset), rowsAlongside);
    if (!coding) return coding.error();
    if (!rows) return writeFailure(rows.error(), output_);
    if (stopped()) return std::nullopt;
    for (const auto& writer : writers_)
        if (auto refused = writer->check(coder_.run(), coding.value()))
            return writeRefusal(*refused, coder_.run().names, options_.also);
    // The writers take the dataset each on a thread of its own: they share nothing but
    // the dataset, which all only read. On the run's pool, so that a thread that cannot
    // be had means doing them in turn.
    std::vector<Status> written(writers_.size());
    runParallel(writers_.size(), static_cast<unsigned>(writers_.size()), [&](std::size_t w) {
        if (!rowsDuringScan_) written[w] = writers_[w]->addSequences(coder_.run(), coding->dataset);
        if (written[w]) written[w] = writers_[w]->addDataset(coder_.run(), coding.value());
    }, [] {});
    for (const Status& status : written)
        if (!status) return writeFailure(status.error(), output_);
    return std::nullopt;
}

// What every writer takes of the dataset without its gaps (the PAUP file's rows, the
// picture's shades), each writer on a thread of its own: they share only the dataset,
// which all only read.
Status Run::addSequences(const CodedRun& run, const Dataset& dataset) {
    std::vector<Status> written(writers_.size());
    runParallel(writers_.size(), static_cast<unsigned>(writers_.size()),
                [&](std::size_t w) { written[w] = writers_[w]->addSequences(run, dataset); }, [] {});
    for (const Status& status : written)
        if (!status) return status;
    return {};
}

bool Run::stopped() {
    if (!stopped_ && options_.stopRequested) stopped_ = options_.stopRequested();
    return stopped_;
}

void Run::report(std::int64_t scanned, std::int64_t total) const {
    if (!options_.progress) return;
    options_.progress(RunProgress{static_cast<std::int64_t>(current_), static_cast<std::int64_t>(paths_.size()),
                                  scanned, total});
}

}  // namespace

CodingRun::CodingRun(const RunSettings& settings, RunOptions options) : settings_(settings), options_(std::move(options)) {}

RunOutcome CodingRun::run(const std::vector<std::string>& datasetPaths, const OutputChooser& chooseOutput) {
    std::optional<WholeQuotedTexts> whole;
    if (options_.wholeTexts) whole.emplace();
    std::optional<MenuWording> menus;
    if (options_.menuWording) menus.emplace();
    if (datasetPaths.empty()) return failure(noDatasets());
    const std::optional<std::string> outputPath = chooseOutput();
    if (!outputPath) return cancelled();
    return Run(settings_, options_, datasetPaths).execute(*outputPath);
}

RunOutcome CodingRun::run(const std::vector<std::string>& datasetPaths, const std::string& outputPath) {
    return run(datasetPaths, [&] { return std::optional<std::string>(outputPath); });
}

}  // namespace trevask
