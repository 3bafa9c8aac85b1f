#include "core/coding_run.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/file_io.h"
#include "platform/temp_files.h"
#include "gaps/gap_scan.h"
#include "input/dataset.h"
#include "nexus/block_writer.h"
#include "nexus/nexus_file.h"

namespace trevask {

std::string RunOutcome::fullText() const { return subject.empty() ? message : message + ": " + subject; }

std::tm localClock() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

namespace {

RunOutcome failure(std::string message, std::string subject = {}) {
    RunOutcome outcome;
    outcome.status = RunOutcome::Status::Failed;
    outcome.message = std::move(message);
    outcome.subject = std::move(subject);
    return outcome;
}

std::string cannotWrite(const std::string& path, const std::string& reason) {
    return "cannot write the output file " + path + ": " + reason;
}

// The first sequence whose length differs from the dataset's length, as a refusal text.
std::optional<std::string> unequalLengths(const Dataset& dataset) {
    for (std::size_t i = 1; i < dataset.sequences.size(); ++i) {
        const std::size_t length = dataset.sequences[i].size();
        if (static_cast<std::int64_t>(length) == dataset.length) continue;
        return "ERROR: the sequences of " + dataset.path + " are not all of the same length: taxon " +
               std::to_string(i + 1) + " (" + dataset.names[i] + ") has " + std::to_string(length) +
               " characters, the first taxon " + std::to_string(dataset.length);
    }
    return std::nullopt;
}

// The file a path names once its symbolic links are followed, even to a file that does
// not exist yet, so that replacing the output replaces the file and keeps the link.
std::string followLinks(std::string path) {
    namespace fs = std::filesystem;
    std::error_code failed;
    for (int hops = 0; hops < 40 && fs::is_symlink(path, failed); ++hops) {
        const fs::path target = fs::read_symlink(path, failed);
        if (failed) break;
        path = (target.is_absolute() ? target : fs::path(path).parent_path() / target).string();
    }
    return path;
}

// The working state of one run, from the open output to the assembled file.
class Run {
public:
    Run(const RunSettings& settings, const RunOptions& options, std::string outputPath)
        : settings_(settings), options_(options), outputPath_(std::move(outputPath)) {}
    ~Run() {
        file_.close();
        for (const std::string& temp : {tempPath_, finalPath_}) {
            if (temp.empty()) continue;
            ::unlink(temp.c_str());
            forgetTemporaryFile(temp);
        }
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    RunOutcome execute(const std::vector<std::string>& paths);

private:
    std::optional<RunOutcome> locateOutput(const std::vector<std::string>& paths);
    std::optional<RunOutcome> openOutput();
    void measureInputs(const std::vector<std::string>& paths);
    std::optional<RunOutcome> codeDataset(std::size_t j, const std::string& path);
    std::optional<RunOutcome> checkDataset(std::size_t j, const Dataset& dataset);
    std::optional<RunOutcome> assemble();
    std::optional<RunOutcome> assembleInPlace(const NexusSummary& nexus, const std::tm& time);
    std::optional<RunOutcome> assembleBeside(const NexusSummary& nexus, const std::tm& time);
    void reserveHead(const Dataset& first, std::int64_t gapCount);
    std::optional<RunOutcome> replaceOutput();
    int createBesideOutput(std::string& path) const;
    void report(std::size_t j, std::int64_t scanned, std::int64_t total) const;

    const RunSettings& settings_;
    const RunOptions& options_;
    std::string outputPath_;
    std::string targetPath_;  // the output with a link resolved: what the rename replaces
    bool streamed_ = false;   // the output is a device or pipe: written once, at the end
    std::string tempPath_;   // the first pass beside the output; removed on the way out
    std::string finalPath_;  // the assembled file beside the output, until renamed
    OutputFile file_;
    std::size_t datasetCount_ = 0;
    double inputBytes_ = 0, firstInputBytes_ = 0;  // sizes of the listed files
    std::size_t headRoom_ = 0;  // blanks written ahead of the first pass for the head
    std::vector<std::string> names_;
    std::size_t nameWidth_ = 0;
    std::int32_t previousTaxonCount_ = 0;
    std::vector<std::int64_t> datasetLengths_;
    std::vector<std::int64_t> datasetGapCounts_;
    std::vector<RegionRange> regionRanges_;
    RunSummary summary_;
};

RunOutcome Run::execute(const std::vector<std::string>& paths) {
    if (auto refused = locateOutput(paths)) return *refused;
    if (auto refused = openOutput()) return *refused;
    measureInputs(paths);
    for (std::size_t j = 0; j < paths.size(); ++j)
        if (auto refused = codeDataset(j, paths[j])) return *refused;
    if (auto refused = assemble()) return *refused;
    if (auto refused = replaceOutput()) return *refused;
    RunOutcome outcome;
    outcome.outputPath = outputPath_;
    outcome.summary = summary_;
    return outcome;
}

// Refuses an output that would overwrite a dataset or is a folder, and tells how the
// output is written: replaced through its links, or, for a device or pipe, streamed.
std::optional<RunOutcome> Run::locateOutput(const std::vector<std::string>& paths) {
    for (const auto& path : paths)
        if (sameFile(path, outputPath_))
            return failure("the output file is one of the listed datasets, which it would overwrite: " + outputPath_);
    struct stat output {};
    const bool exists = ::stat(outputPath_.c_str(), &output) == 0;
    if (exists && S_ISDIR(output.st_mode)) return failure(cannotWrite(outputPath_, systemReason(EISDIR)));
    streamed_ = exists && !S_ISREG(output.st_mode);
    targetPath_ = streamed_ ? outputPath_ : followLinks(outputPath_);
    return std::nullopt;
}

void Run::measureInputs(const std::vector<std::string>& paths) {
    datasetCount_ = paths.size();
    for (std::size_t j = 0; j < paths.size(); ++j) {
        struct stat info {};
        const double bytes = ::stat(paths[j].c_str(), &info) == 0 ? static_cast<double>(info.st_size) : 0;
        if (j == 0) firstInputBytes_ = bytes;
        inputBytes_ += bytes;
    }
}

std::optional<RunOutcome> Run::openOutput() {
    if (!options_.replaceOnSuccess) {
        if (!file_.open(outputPath_)) return failure(cannotWrite(outputPath_, file_.error()));
        return std::nullopt;
    }
    const int fd = createBesideOutput(tempPath_);
    if (fd < 0) return failure(cannotWrite(outputPath_, systemReason(errno)));
    file_.adopt(fd);
    return std::nullopt;
}

// A new hidden file in the output's folder (the system's temporary folder for a device
// or pipe), with the mode and owner of the file it will replace, or the mode a file
// created in place would get. Returns its descriptor and sets `path`, or -1 with errno
// set. The stop signals wait until the file is noted for removal, so that none can end
// the program in between and leave the file behind.
int Run::createBesideOutput(std::string& path) const {
    const std::filesystem::path output(targetPath_);
    std::error_code ignored;
    const std::filesystem::path folder = streamed_ ? std::filesystem::temp_directory_path(ignored)
                                         : output.has_parent_path() ? output.parent_path()
                                                                    : ".";
    std::string pattern = (folder / ("." + output.filename().string() + ".XXXXXX")).string();
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal);
    ::pthread_sigmask(SIG_BLOCK, &stops, &before);
    const int fd = ::mkstemp(pattern.data());
    const int err = errno;
    if (fd >= 0) {
        struct stat replaced {};
        if (!streamed_ && ::stat(targetPath_.c_str(), &replaced) == 0) {
            ::fchmod(fd, replaced.st_mode & 07777);
            [[maybe_unused]] const int owned = ::fchown(fd, replaced.st_uid, replaced.st_gid);  // allowed or not
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd, 0666 & ~mask);
        }
        noteTemporaryFile(pattern);
        path = pattern;
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = err;
    return fd;
}

void Run::report(std::size_t j, std::int64_t scanned, std::int64_t total) const {
    if (!options_.progress) return;
    options_.progress(RunProgress{static_cast<std::int64_t>(j), static_cast<std::int64_t>(datasetCount_), scanned,
                                  total});
}

std::optional<RunOutcome> Run::checkDataset(std::size_t j, const Dataset& dataset) {
    if (j == 0) {
        names_ = dataset.names;
        nameWidth_ = longestNameLength(names_);
        if (settings_.outgroupCount > dataset.taxonCount)
            return failure("ERROR: the outgroup of " + std::to_string(settings_.outgroupCount) +
                           " taxa is larger than the number of taxa (" + std::to_string(dataset.taxonCount) +
                           ") in " + dataset.path);
    } else if (dataset.taxonCount != previousTaxonCount_) {
        return failure(TaxaVaryText, dataset.path);
    }
    if (auto unequal = unequalLengths(dataset)) return failure(*unequal);
    previousTaxonCount_ = dataset.taxonCount;
    return std::nullopt;
}

std::optional<RunOutcome> Run::codeDataset(std::size_t j, const std::string& path) {
    report(j, 0, 0);
    ReadFailure why;
    const std::optional<Dataset> dataset = readDataset(path, &why, options_.threads);
    if (!dataset) {
        if (why.kind == ReadFailure::Kind::CannotOpen)
            return failure(FileNotFoundText, path.empty() ? "an empty path as dataset " + std::to_string(j + 1) : path);
        return failure("cannot read the dataset " + path + ": " + why.reason);
    }
    if (auto refused = checkDataset(j, *dataset)) return refused;

    GapScanResult scan;
    if (settings_.codeGaps) {
        ScanOptions scanOptions{options_.threads, {}};
        if (options_.progress)
            scanOptions.progress = [&](std::int64_t done, std::int64_t all) { report(j, done, all); };
        scan = scanGaps(*dataset, names_, settings_, scanOptions);
    }
    if (j == 0 && options_.replaceOnSuccess) reserveHead(*dataset, static_cast<std::int64_t>(scan.gaps.size()));
    writeDatasetBlock(file_, *dataset, names_, nameWidth_, settings_, settings_.codeGaps ? &scan : nullptr);
    if (file_.failed()) return failure(cannotWrite(outputPath_, file_.error()));

    const auto gapCount = static_cast<std::int64_t>(scan.gaps.size());
    datasetLengths_.push_back(dataset->length);
    datasetGapCounts_.push_back(gapCount);
    recordRegionRange(regionRanges_, j, dataset->length, gapCount);
    summary_.taxonCount = dataset->taxonCount;
    summary_.gapCount += gapCount;
    for (const GapRecord& gap : scan.gaps) summary_.informativeCount += gap.informative;
    return std::nullopt;
}

std::optional<RunOutcome> Run::assemble() {
    if (!file_.close()) return failure(cannotWrite(outputPath_, file_.error()));
    NexusSummary nexus;
    nexus.taxonCount = previousTaxonCount_;
    nexus.names = std::move(names_);
    nexus.regions = regionRanges_;
    for (std::size_t k = 0; k < datasetLengths_.size(); ++k) nexus.charCount += datasetLengths_[k] + datasetGapCounts_[k];
    const std::tm time = options_.clock ? options_.clock() : localClock();
    if (auto refused = options_.replaceOnSuccess ? assembleBeside(nexus, time) : assembleInPlace(nexus, time))
        return refused;
    summary_.charCount = nexus.charCount;
    summary_.datasetCount = static_cast<std::int64_t>(datasetLengths_.size());
    return std::nullopt;
}

// The output file is the only store of the first pass: read it back whole, empty it
// and write the complete file.
std::optional<RunOutcome> Run::assembleInPlace(const NexusSummary& nexus, const std::tm& time) {
    ::malloc_trim(0);  // hand the last dataset's memory back before the first pass comes in
    LargeBuffer firstPass;
    std::string reason;
    if (!readWholeFile(outputPath_, firstPass, reason))
        return failure("cannot read back the output file " + outputPath_ + ": " + reason);
    if (!file_.open(outputPath_)) return failure(cannotWrite(outputPath_, file_.error()));
    writeNexusFile(file_, nexus, firstPass.view(), settings_, time);
    firstPass.release();
    if (!file_.close()) return failure(cannotWrite(outputPath_, file_.error()));
    return std::nullopt;
}

// The head is known but for NCHAR, so the first pass starts after room for it. The
// room is sized from the first dataset: exactly for a single dataset, scaled by the
// input sizes for more. A wrong guess costs one copy of the file at the assembly.
void Run::reserveHead(const Dataset& first, std::int64_t gapCount) {
    NexusSummary guess;
    guess.taxonCount = first.taxonCount;
    guess.charCount = first.length + gapCount;
    if (firstInputBytes_ > 0)
        guess.charCount = static_cast<std::int64_t>(static_cast<double>(guess.charCount) * inputBytes_ / firstInputBytes_);
    headRoom_ = nexusHead(guess, settings_, std::tm{}).size();
    file_.write(std::string(headRoom_, ' '));
}

// The first pass sits in a temporary file of its own, after the room kept for the
// head. When the head fits, it is written into that room and the file is finished in
// place; otherwise the complete file is written into a second temporary file around a
// copy of the first pass made by the system. Either way it is never held in memory.
std::optional<RunOutcome> Run::assembleBeside(const NexusSummary& nexus, const std::tm& time) {
    const int fd = ::open(tempPath_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return failure("cannot read back the output file " + outputPath_ + ": " + systemReason(errno));
    file_.adopt(fd);  // closed with the file, on every way out
    struct stat info {};
    const long long end = settings_.codeGaps ? lengthThroughLast(fd, ']')
                          : ::fstat(fd, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
    if (end < static_cast<long long>(headRoom_))
        return failure("cannot read back the output file " + outputPath_ + ": " + systemReason(errno));

    const std::string head = nexusHead(nexus, settings_, time);
    if (head.size() == headRoom_ && !streamed_) {
        if (!writeAt(fd, head, 0) || ::ftruncate(fd, end) != 0 || ::lseek(fd, end, SEEK_SET) != end)
            return failure(cannotWrite(outputPath_, systemReason(errno)));
        file_.write(nexusTail(nexus, settings_));
        if (!file_.close()) return failure(cannotWrite(outputPath_, file_.error()));
        finalPath_ = std::exchange(tempPath_, {});
        return std::nullopt;
    }
    OutputFile final;
    if (streamed_) {
        if (!final.open(outputPath_)) return failure(cannotWrite(outputPath_, final.error()));
    } else {
        const int finalFd = createBesideOutput(finalPath_);
        if (finalFd < 0) return failure(cannotWrite(outputPath_, systemReason(errno)));
        final.adopt(finalFd);
    }
    final.write(head);
    final.copyFrom(fd, headRoom_, static_cast<std::size_t>(end) - headRoom_);
    final.write(nexusTail(nexus, settings_));
    if (!final.close()) return failure(cannotWrite(outputPath_, final.error()));
    return std::nullopt;
}

std::optional<RunOutcome> Run::replaceOutput() {
    if (finalPath_.empty()) return std::nullopt;
    if (::rename(finalPath_.c_str(), targetPath_.c_str()) != 0)
        return failure(cannotWrite(outputPath_, systemReason(errno)));
    forgetTemporaryFile(finalPath_);
    finalPath_.clear();
    return std::nullopt;
}

}  // namespace

CodingRun::CodingRun(const RunSettings& settings, RunOptions options) : settings_(settings), options_(std::move(options)) {}

RunOutcome CodingRun::run(const std::vector<std::string>& datasetPaths, const OutputChooser& chooseOutput) {
    if (datasetPaths.empty()) return failure("no datasets are listed: add at least one dataset file");
    const std::optional<std::string> outputPath = chooseOutput();
    if (!outputPath) {
        RunOutcome cancelled;
        cancelled.status = RunOutcome::Status::Cancelled;
        return cancelled;
    }
    Run run(settings_, options_, *outputPath);
    return run.execute(datasetPaths);
}

RunOutcome CodingRun::run(const std::vector<std::string>& datasetPaths, const std::string& outputPath) {
    return run(datasetPaths, [&] { return std::optional<std::string>(outputPath); });
}

}  // namespace trevask
