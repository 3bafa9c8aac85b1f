#include "core/coding_run.h"

#include <memory>
#include <new>
#include <thread>
#include <utility>

#include "core/coder.h"
#include "input/dataset.h"
#include "input/sources.h"
#include "input/taxon_union.h"
#include "nexus/nexus_file.h"
#include "writers/paup_file.h"
#include "platform/file_io.h"
#include "platform/file_set_commit.h"
#include "platform/output_target.h"
#include "platform/parallel.h"
#include "writers/also_files.h"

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

RunOutcome failure(Refusal refusal) {
    RunOutcome outcome;
    outcome.status = RunOutcome::Status::Failed;
    outcome.message = std::move(refusal.message);
    outcome.subject = std::move(refusal.subject);
    outcome.reason = std::move(refusal.reason);
    outcome.hint = std::move(refusal.hint);
    return outcome;
}

// All listed input bytes over the first dataset's: how much larger the whole matrix is
// likely to be than the first dataset's part of it.
double inputScale(const std::vector<std::string>& paths) {
    double all = 0, first = 0;
    for (std::size_t j = 0; j < paths.size(); ++j) {
        const Result<FileInfo> info = fileInfo(paths[j]);
        const double bytes = info ? static_cast<double>(info->size) : 0;
        if (j == 0) first = bytes;
        all += bytes;
    }
    return first > 0 ? all / first : 1;
}

// One run, from the located output to the committed file.
class Run {
public:
    Run(const RunSettings& settings, const RunOptions& options, const std::vector<std::string>& paths)
        : settings_(settings), options_(options), paths_(paths),
          coder_(settings, options.threads, [this](std::int64_t done, std::int64_t all) { report(done, all); }) {}

    RunOutcome execute(const std::string& outputPath);

private:
    std::optional<Refusal> openAlsoFiles(const OutputTarget& target);
    std::optional<Refusal> readSplitRule();
    std::optional<Refusal> gatherTaxa();
    std::optional<Refusal> arrangeByName(Dataset& dataset);
    std::optional<Refusal> codeFile(std::size_t j, CodingWriter& writer);
    std::optional<Refusal> codeDataset(Dataset dataset, CodingWriter& writer);
    void noteNamesByPosition(const Dataset& dataset);
    std::optional<Refusal> finishAlsoFiles();
    Refusal cannotWriteOutput(Error error) const;
    std::tm headerTime();
    void report(std::int64_t scanned, std::int64_t total) const;

    const RunSettings& settings_;
    const RunOptions& options_;
    const std::vector<std::string>& paths_;
    Coder coder_;
    std::string output_;
    const OutputTarget* target_ = nullptr;
    std::size_t current_ = 0;  // the dataset being worked on
    std::optional<std::tm> time_;  // taken once, so that every file shows the same
    std::unique_ptr<AlsoFiles> also_;  // the files for other programs, when asked for
    SplitRule split_;
    std::vector<std::string> notes_;
    std::optional<TaxonUnion> taxa_;  // with taxa matched by name, the run's taxa
};

RunOutcome Run::execute(const std::string& outputPath) {
    // One pool of threads serves the reading and the scan of every dataset.
    ThreadPool pool(options_.threads);
    const PoolForThisThread poolForTheRun(pool);
    output_ = outputPath;
    for (const auto& path : paths_)
        if (sameFile(path, outputPath)) return failure(outputIsDataset(outputPath));
    if (!options_.partitionFile.empty() && sameFile(options_.partitionFile, outputPath))
        return failure(outputIsPartitionFile(outputPath));
    const auto way = options_.replaceOnSuccess ? OutputTarget::Way::Replace : OutputTarget::Way::InPlace;
    Result<std::unique_ptr<OutputTarget>> located = OutputTarget::locate(outputPath, way);
    if (!located) return failure(cannotWrite(outputPath, located.error()));
    OutputTarget& target = *located.value();
    target_ = &target;
    if (Status opened = target.open(); !opened) return failure(cannotWriteOutput(opened.error()));

    if (auto refused = readSplitRule()) return failure(std::move(*refused));
    try {
        if (auto refused = gatherTaxa()) return failure(std::move(*refused));
    } catch (const std::bad_alloc&) {
        return failure(outOfMemory(paths_[current_]));
    }
    if (auto refused = openAlsoFiles(target)) return failure(std::move(*refused));

    PaupOptions paupOptions = paupOptionsOf(settings_);
    paupOptions.threads = options_.threads;
    PaupFileWriter paup(target, std::move(paupOptions), [this] { return headerTime(); }, inputScale(paths_));
    for (current_ = 0; current_ < paths_.size(); ++current_) {
        try {
            if (auto refused = codeFile(current_, paup)) return failure(std::move(*refused));
        } catch (const std::bad_alloc&) {
            return failure(outOfMemory(paths_[current_]));
        }
    }
    try {
        if (Status finished = paup.finish(coder_.run()); !finished)
            return failure(paup.failedReadingBack() ? cannotReadBack(outputPath, finished.error())
                                                    : cannotWriteOutput(finished.error()));
    } catch (const std::bad_alloc&) {
        return failure(outOfMemoryAssembling(outputPath));
    }
    if (auto refused = finishAlsoFiles()) return failure(std::move(*refused));
    // Every file is readied before any is put in place: what can still fail after that
    // is a rename in the output's folder.
    if (Status ready = target.prepareCommit(); !ready) return failure(cannotWriteOutput(ready.error()));
    if (also_)
        if (Status ready = also_->prepareCommit(); !ready)
            return failure(cannotWrite(also_->failedPath(), ready.error()));
    // The outcome is made before the files are put in place: once they are, nothing may fail.
    const CodedRun& run = coder_.run();
    RunOutcome outcome;
    outcome.outputPath = outputPath;
    outcome.summary = {run.taxonCount, run.charCount(), static_cast<std::int64_t>(run.datasets.size()),
                       run.gapCount(), run.informativeCount()};
    outcome.notes = std::move(notes_);
    if (also_)
        for (std::string& note : also_->notes()) outcome.notes.push_back(std::move(note));
    // The output goes in place last, so that it is never newer than the files beside it.
    FileSetCommit commit;
    if (also_) also_->addTo(commit);
    commit.add(target);
    if (Status committed = commit.commit(); !committed)
        return failure(commit.failed() == &target ? cannotWriteOutput(committed.error())
                                                  : cannotWrite(commit.failed()->path(), committed.error()));
    return outcome;
}

// The files for other programs are named after the output, so it must be a file; they
// are all opened before the first dataset is read.
std::optional<Refusal> Run::openAlsoFiles(const OutputTarget& target) {
    if (!options_.also.any()) return std::nullopt;
    if (target.streamed()) return alsoNeedsAFile(output_);
    const std::string version = settings_.version;
    also_ = std::make_unique<AlsoFiles>(AlsoFilesOptions{
        options_.also, options_.threads, [this, version] { return headerComment(version, headerTime()); },
        headerComment(version, std::tm{}).size()});
    if (auto failed = also_->open(output_, paths_, options_.partitionFile))
        return failed->problem ? writeRefusal(*failed->problem, {}, options_.also) : cannotWrite(failed->path, failed->error);
    return std::nullopt;
}

std::optional<Refusal> Run::finishAlsoFiles() {
    if (!also_) return std::nullopt;
    if (Status finished = also_->finish(coder_.run()); !finished)
        return cannotWrite(also_->failedPath(), finished.error());
    return std::nullopt;
}

std::tm Run::headerTime() {
    if (!time_) time_ = options_.clock ? options_.clock() : localClock();
    return *time_;
}

std::optional<Refusal> Run::readSplitRule() {
    split_.byCharsets = options_.splitByCharsets;
    if (options_.partitionFile.empty()) return std::nullopt;
    std::string error;
    auto sets = readPartitionFile(options_.partitionFile, error);
    if (!sets) return cannotReadPartitions(error);
    split_.partitions = std::move(*sets);
    return std::nullopt;
}

// Taxa matched by name: every file is read once before any is coded, for its names
// alone, since the first dataset's rows already hold every taxon of the run. A file's
// sets share its taxa.
std::optional<Refusal> Run::gatherTaxa() {
    if (!options_.matchNames) return std::nullopt;
    taxa_.emplace();
    for (current_ = 0; current_ < paths_.size(); ++current_) {
        report(0, 0);
        Result<DatasetSource, ReadFailure> source =
            DatasetSource::open(paths_[current_], InputOptions{options_.inputFormat, options_.threads}, SplitRule{});
        if (!source) return cannotReadDataset(paths_[current_], current_, source.error());
        const Dataset dataset = source->take(0);
        if (dataset.taxonCount == 0) return noTaxa(dataset.path);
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
std::optional<Refusal> Run::codeFile(std::size_t j, CodingWriter& writer) {
    report(0, 0);
    Result<DatasetSource, ReadFailure> source =
        DatasetSource::open(paths_[j], InputOptions{options_.inputFormat, options_.threads}, split_);
    if (!source) return cannotReadDataset(paths_[j], j, source.error());
    notes_.insert(notes_.end(), source->warnings().begin(), source->warnings().end());
    for (std::size_t k = 0; k < source->count(); ++k)
        if (auto refused = codeDataset(source->take(k), writer)) return refused;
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

std::optional<Refusal> Run::codeDataset(Dataset dataset, CodingWriter& writer) {
    if (taxa_) {
        if (dataset.taxonCount == 0) return noTaxa(dataset.path);
        if (auto refused = arrangeByName(dataset)) return refused;
    } else {
        noteNamesByPosition(dataset);
    }
    // Alone, the output takes the dataset's rows while its gaps are scanned. With the files
    // for other programs, it takes them while those files take the coded dataset.
    Status rows;
    Coder::Alongside rowsAlongside;
    if (!also_)
        rowsAlongside = [&](const CodedRun& run, const Dataset& taken) { rows = writer.addSequences(run, taken); };
    Result<DatasetCoding, Refusal> coding = coder_.add(std::move(dataset), rowsAlongside);
    if (!coding) return coding.error();
    if (!rows) return cannotWriteOutput(rows.error());
    if (also_)
        if (auto refused = also_->check(coder_.run(), coding.value()))
            return writeRefusal(*refused, coder_.run().names, options_.also);
    // The files for other programs take the dataset on a thread of their own while the
    // output takes it here: they share nothing but the dataset, which both only read.
    // On the run's pool, so that a thread that cannot be had means doing both in turn.
    Status written, kept;
    runParallel(also_ ? 2 : 1, 2, [&](std::size_t i) {
        if (i == 0) {
            if (also_) written = writer.addSequences(coder_.run(), coding->dataset);
            if (written) written = writer.addDataset(coder_.run(), coding.value());
        } else {
            kept = also_->addDataset(coder_.run(), coding.value());
        }
    }, [] {});
    if (!written) return cannotWriteOutput(written.error());
    if (!kept) return cannotWrite(also_->failedPath(), kept.error());
    return std::nullopt;
}

// A failure in the temporary folder of a streamed output names that folder, not the output.
Refusal Run::cannotWriteOutput(Error error) const {
    if (target_ != nullptr && !target_->temporaryFolder().empty())
        return cannotWriteTemporary(target_->temporaryFolder(), target_->temporaryFolderFromTmpdir(), output_, error);
    return cannotWrite(output_, error);
}

void Run::report(std::int64_t scanned, std::int64_t total) const {
    if (!options_.progress) return;
    options_.progress(RunProgress{static_cast<std::int64_t>(current_), static_cast<std::int64_t>(paths_.size()),
                                  scanned, total});
}

}  // namespace

CodingRun::CodingRun(const RunSettings& settings, RunOptions options) : settings_(settings), options_(std::move(options)) {}

RunOutcome CodingRun::run(const std::vector<std::string>& datasetPaths, const OutputChooser& chooseOutput) {
    if (datasetPaths.empty()) return failure(noDatasets());
    const std::optional<std::string> outputPath = chooseOutput();
    if (!outputPath) {
        RunOutcome cancelled;
        cancelled.status = RunOutcome::Status::Cancelled;
        return cancelled;
    }
    return Run(settings_, options_, datasetPaths).execute(*outputPath);
}

RunOutcome CodingRun::run(const std::vector<std::string>& datasetPaths, const std::string& outputPath) {
    return run(datasetPaths, [&] { return std::optional<std::string>(outputPath); });
}

}  // namespace trevask
