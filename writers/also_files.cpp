/*
 * Writes the extra files that accompany a main output, named after its stem, and hands them over
 * to be put in place as one set. open() opens the targets and builds the writers, addDataset()
 * feeds the shared matrix, and finish() completes the matrix before the writers read it.
 * prepareCommit() and addTo() then pass the finished files to the commit. The suffix is the key
 * that ties a requested format to its open file.
 */
#include "writers/also_files.h"

#include <filesystem>
#include <utility>

#include "platform/parallel.h"
#include "writers/gap_map_svg.h"
#include "writers/gap_table.h"
#include "writers/iqtree_files.h"
#include "writers/mrbayes_file.h"
#include "writers/raxml_files.h"

namespace trevask {
namespace {

const char* const MrBayesSuffix = ".mb.nex";
const char* const RaxmlRowsSuffix = ".phy";
const char* const RaxmlPartSuffix = ".raxml.part";
const char* const IqtreeBinSuffix = ".bin.phy";
const char* const IqtreeSetsSuffix = ".iqtree.nex";
const char* const TableSuffix = ".gaps.tsv";
const char* const MapSuffix = ".map.svg";
const char* const ListSuffix = ".files";  // the run's stamp: every file with its size and hash

// Both alsoPaths() and open() take their names from here, so the paths announced are those opened.
// The order counts too: the first file is the fallback when a failure is reported.
std::vector<const char*> suffixesOf(const AlsoWrite& also) {
    std::vector<const char*> suffixes;
    if (also.mrbayes) suffixes.push_back(MrBayesSuffix);
    if (also.raxmlNg) suffixes.insert(suffixes.end(), {RaxmlRowsSuffix, RaxmlPartSuffix});
    if (also.iqtree) suffixes.insert(suffixes.end(), {iqtreeRowsSuffix(also.dataType), IqtreeBinSuffix, IqtreeSetsSuffix});
    if (also.table) suffixes.push_back(TableSuffix);
    if (also.map) suffixes.push_back(MapSuffix);
    // The list goes along with other files; when none is asked for, there is no list either.
    if (!suffixes.empty()) suffixes.push_back(ListSuffix);
    return suffixes;
}

std::string baseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

struct AlsoFiles::File {
    std::string suffix;
    std::string path;
    std::unique_ptr<OutputTarget> target;
    bool keep = true;  // put in place by commit()
};

std::string alsoStem(const std::string& outputPath) {
    const std::string nex = ".nex";
    // "run.nex" gives "run", while "run.phy" stays whole. A name that is just ".nex" is kept as
    // well, since its stem would be empty.
    const bool ends = outputPath.size() > nex.size() && outputPath.compare(outputPath.size() - nex.size(), nex.size(), nex) == 0;
    return ends ? outputPath.substr(0, outputPath.size() - nex.size()) : outputPath;
}

std::vector<std::string> alsoPaths(const std::string& outputPath, const AlsoWrite& also) {
    std::vector<std::string> paths;
    for (const char* suffix : suffixesOf(also)) paths.push_back(alsoStem(outputPath) + suffix);
    return paths;
}

AlsoFiles::AlsoFiles(AlsoFilesOptions options)
    : options_(std::move(options)),
      matrix_(SharedMatrixOptions{options_.also.anyDna(), options_.also.mrbayes, options_.also.table, options_.threads,
                                  options_.also.dataType}) {}

AlsoFiles::~AlsoFiles() = default;

std::optional<OpenFailure> AlsoFiles::open() {
    stem_ = alsoStem(options_.outputPath);
    for (const char* suffix : suffixesOf(options_.also))
        if (auto failed = openFile(suffix)) return failed;
    // A stem without a folder, such as "run", has an empty parent path, which stands for the
    // current folder.
    const std::filesystem::path folder = std::filesystem::path(stem_).parent_path();
    OutputFile* pages = options_.also.mrbayes ? &target(MrBayesSuffix).sink() : nullptr;
    if (Status opened = matrix_.openPages(folder.empty() ? "." : folder.string(), pages); !opened)
        return OpenFailure{{}, opened.error().at(Step::Write, files_.front().path)};
    // Comes after the loop above because the writers take references to targets that must already
    // be open. The targets are held by pointer, so they do not move when files_ grows.
    makeWriters();
    return std::nullopt;
}

// Opens STEM + `suffix` beside itself, under a temporary name.
std::optional<OpenFailure> AlsoFiles::openFile(const char* suffix) {
    const std::string path = stem_ + suffix;
    Result<std::unique_ptr<OutputTarget>> located = OutputTarget::locate(path, OutputTarget::Way::Replace);
    if (!located) return OpenFailure{{}, located.error().at(Step::Open, path)};
    // An output that is streamed cannot be replaced as part of a set, so it is refused as a
    // problem with the request, not as a system error.
    if (located.value()->streamed())
        return OpenFailure{WriteProblem{WriteProblem::Kind::StreamedFile, path, 0, 0, 0, 0, {}}, {}};
    // The list holds the hashes of the others and gets none itself.
    if (std::string_view(suffix) != ListSuffix) located.value()->digestWhenFinished(options_.threads);
    if (Status opened = located.value()->open(); !opened) return OpenFailure{{}, opened.error().at(Step::Open, path)};
    // Reached only when the open succeeded, so files_ holds no target that failed to open.
    files_.push_back(File{suffix, path, std::move(located.value())});
    return std::nullopt;
}

void AlsoFiles::makeWriters() {
    const AlsoWrite& also = options_.also;
    // Kept apart from writers_, because finish() runs those side by side and this one after them.
    if (also.mrbayes) mrbayes_ = std::make_unique<MrBayesWriter>(target(MrBayesSuffix), matrix_, headerLine_);
    if (also.raxmlNg)
        writers_.push_back(std::make_unique<RaxmlWriter>(target(RaxmlRowsSuffix), target(RaxmlPartSuffix), matrix_));
    if (also.iqtree) {
        auto iqtree = std::make_unique<IqtreeWriter>(target(iqtreeRowsSuffix(also.dataType)), target(IqtreeBinSuffix),
                                                     target(IqtreeSetsSuffix), matrix_, baseName(stem_));
        // A borrowed pointer, as writers_ owns the object; finish() uses it to ask whether gaps
        // were written.
        iqtree_ = iqtree.get();
        writers_.push_back(std::move(iqtree));
    }
    if (also.table) writers_.push_back(std::make_unique<GapTableWriter>(target(TableSuffix), matrix_));
    if (also.map && options_.map != nullptr)
        writers_.push_back(std::make_unique<GapMapSvgWriter>(target(MapSuffix), *options_.map, options_.threads));
}

OutputTarget& AlsoFiles::target(const std::string& suffix) {
    for (File& file : files_)
        if (file.suffix == suffix) return *file.target;
    return *files_.front().target;  // not reached: every writer's files are opened first
}

std::optional<WriteProblem> AlsoFiles::check(const CodedRun& run, const DatasetCoding& coding) {
    return matrix_.check(run, coding);
}

Status AlsoFiles::addDataset(const CodedRun& run, const DatasetCoding& coding) {
    // True for the first dataset only. Room for the head of the MrBayes file is set aside before
    // any data goes into the matrix, so its size has to be guessed from this dataset, the paths
    // still to come, the taxon count and the header's length.
    if (mrbayes_ && run.datasets.size() == 1) {
        ColumnLayout first;
        first.addDataset(run.datasets.back().path, run.datasets.back().length, static_cast<std::int64_t>(coding.gaps.size()));
        matrix_.keepRoom(mrbayesHeadGuess(first, options_.laterPaths, static_cast<std::size_t>(run.taxonCount),
                                          options_.headerLength));
    }
    // Without a format that needs the matrix, the dataset is not stored and the call succeeds.
    return options_.also.anyMatrix() ? failedOn({}, matrix_.addDataset(run, coding)) : Status{};
}

// The files are written side by side, each on a thread of its own: they only read the
// shared matrix, and copying the sequences into several files at once takes little
// longer than into one. The MrBayes file, which holds the pages they copy, is finished
// after them.
Status AlsoFiles::finish(const CodedRun& run) {
    // The writers read the matrix, so it has to be complete before the first of them starts.
    if (Status flushed = matrix_.finish(run); !flushed) return failedOn({}, flushed);
    // Asked for only now, once the datasets are in; empty when the options give no function for
    // it.
    headerLine_ = options_.headerLine ? options_.headerLine() : std::string();
    // One slot for each writer, so the threads share no result. The slots are looked at after the
    // parallel run, and the first failure in writer order is returned.
    std::vector<Status> written(writers_.size());
    runParallel(writers_.size(), static_cast<unsigned>(writers_.size()),
                [&](std::size_t w) { written[w] = writers_[w]->finish(run); }, [] {});
    for (const Status& status : written)
        if (!status) return failedOn({}, status);
    if (mrbayes_)
        if (Status finished = mrbayes_->finish(run); !finished) return failedOn(MrBayesSuffix, finished);
    if (iqtree_ != nullptr && !iqtree_->wroteGaps()) {
        // Without gap data the binary file has nothing to offer: prepareCommit() passes over it
        // and addTo() marks it for removal.
        for (File& file : files_) file.keep = file.keep && file.suffix != IqtreeBinSuffix;
        leftOutGaps_ = iqtree_->leftOutOneState();
    }
    return {};
}

Status AlsoFiles::prepareCommit() {
    for (File& file : files_) {
        if (!file.keep || file.suffix == ListSuffix) continue;  // the list is written once all others are
        if (Status ready = file.target->prepareCommit(true); !ready) return failedOn(file.suffix, ready);
    }
    return {};
}

void AlsoFiles::addTo(FileSetCommit& commit) {
    for (File& file : files_) {
        // A dropped file still joins the commit, which removes it instead of putting it in place.
        if (!file.keep) file.target->removeOnCommit();
        if (file.suffix == ListSuffix) commit.addList(*file.target);
        else commit.add(*file.target);
    }
}

// Places a failure on the file it is about: the one named, or the first that failed.
Status AlsoFiles::failedOn(const std::string& suffix, Status status) {
    // Success passes straight through, so callers can wrap a result without testing it first.
    if (status) return status;
    std::string path = files_.empty() ? stem_ : files_.front().path;
    for (const File& file : files_) {
        // With an empty suffix the culprit is looked for by its sink's state. If none has failed,
        // the first file is named, or the stem when no file is open.
        if (file.suffix == suffix || (suffix.empty() && file.target->sink().failed())) {
            path = file.path;
            break;
        }
    }
    return status.at(Step::Write, path);
}

std::vector<WriterNote> AlsoFiles::notes() const {
    std::vector<WriterNote> notes;
    if (options_.also.anyDna())
        for (const std::string& rename : matrix_.names().renames) notes.push_back({WriterNote::Kind::TaxonRenamed, rename});
    // Tells the user why the binary file announced by alsoPaths() is absent.
    if (leftOutGaps_) notes.push_back({WriterNote::Kind::GapsLeftOut, stem_ + IqtreeBinSuffix});
    return notes;
}

}  // namespace trevask
