#include "writers/writer_list.h"

#include <filesystem>
#include <utility>

#include "input/format.h"
#include "platform/file_io.h"
#include "writers/also_files.h"
#include "writers/gap_map.h"
#include "writers/paup_file.h"
#include "writers/program_checks.h"

namespace trevask {
namespace {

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

// The file that a run writes beside a PHYLIP file for other programs: an earlier run's
// STEM.phy has STEM.raxml.part beside it, its STEM.dna.phy (STEM.aa.phy for protein) and
// STEM.bin.phy have STEM.iqtree.nex. PHYLIP files hold no mark of the program that wrote them.
std::optional<std::string> companionOf(const std::string& path, const std::string& stem) {
    if (path == stem + ".phy") return stem + ".raxml.part";
    if (path == stem + ".dna.phy" || path == stem + ".aa.phy" || path == stem + ".bin.phy") return stem + ".iqtree.nex";
    return std::nullopt;
}

// A NEXUS file of this program's: the PAUP and MrBayes files state it in their header
// comment, the IQ-TREE partition file names its partition after the program.
bool writtenByUs(const std::string& head) {
    return head.find(WrittenByMark) != std::string::npos || head.find("\tcharpartition trevask =") != std::string::npos;
}

}  // namespace

std::optional<WriteProblem> fileProblem(const std::string& path, bool output, const WriterChoices& choices) {
    using Kind = WriteProblem::Kind;
    const auto problem = [&](Kind kind) {
        WriteProblem p{kind, path, 0, 0, 0, 0, {}};
        p.output = output;
        return p;
    };
    for (const std::string& dataset : choices.datasets)
        if (sameFile(dataset, path)) return problem(Kind::IsDataset);
    if (!choices.partitionFile.empty() && sameFile(choices.partitionFile, path)) return problem(Kind::IsPartitionFile);
    const auto companion = output ? std::nullopt : companionOf(path, alsoStem(choices.output));
    // Beside the file an earlier run wrote with it, a PHYLIP start is enough: that run's
    // file, which may be large, is not read through for a '>'.
    const bool besideItsCompanion = companion && fileInfo(*companion);
    const std::optional<HeldData> held = dataHeldBy(path, besideItsCompanion);
    if (!held || (held->format == InputFormat::Nexus && writtenByUs(held->head))) return std::nullopt;
    if (besideItsCompanion && held->format == InputFormat::Phylip) return std::nullopt;
    WriteProblem refused = problem(Kind::HoldsDataset);
    refused.format = held->format;
    if (companion) refused.written = *companion;
    return refused;
}

namespace {

// Why the files that `choices` name cannot be written, before any of them is created.
std::optional<WriteProblem> choicesProblem(const WriterChoices& choices, const OutputTarget& output) {
    const auto problem = [](WriteProblem::Kind kind, const std::string& path, bool isOutput) {
        WriteProblem p{kind, path, 0, 0, 0, 0, {}};
        p.output = isOutput;
        return p;
    };
    if (choices.also.any() && output.streamed()) return problem(WriteProblem::Kind::StreamedOutput, choices.output, true);
    if (!output.streamed())
        if (auto refused = fileProblem(choices.output, true, choices)) return refused;
    if (choices.also.iqtree)
        if (auto refused = iqtreeBaseProblem(std::filesystem::path(alsoStem(choices.output)).filename().string()))
            return refused;
    // Two names of the run that lead to one file (a link from STEM.mb.nex to the output)
    // would leave it holding whichever was put in place last.
    const std::vector<std::string> paths = alsoPaths(choices.output, choices.also);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        for (std::size_t j = 0; j <= i; ++j) {
            const std::string& other = j < i ? paths[j] : choices.output;
            if (sameFile(paths[i], other)) {
                WriteProblem shared = problem(WriteProblem::Kind::SameFile, paths[i], false);
                shared.written = other;
                return shared;
            }
        }
    }
    for (const std::string& path : paths) {
        if (auto refused = fileProblem(path, false, choices)) return refused;
        if (const Result<FileInfo> info = fileInfo(path); info && !info->regular && !info->folder)
            return problem(WriteProblem::Kind::StreamedFile, path, false);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> chooseAlso(const std::vector<std::string>& words, AlsoWrite& also) {
    for (const std::string& word : words) {
        const bool all = word == "all";
        if (!all && word != "mrbayes" && word != "raxml-ng" && word != "iqtree" && word != "table" && word != "map")
            return word;
        also.mrbayes = also.mrbayes || all || word == "mrbayes";
        also.raxmlNg = also.raxmlNg || all || word == "raxml-ng";
        also.iqtree = also.iqtree || all || word == "iqtree";
        also.table = also.table || all || word == "table";
        also.map = also.map || all || word == "map";
    }
    return std::nullopt;
}

Result<WriterList, OpenFailure> makeWriters(const WriterChoices& choices) {
    Result<std::unique_ptr<OutputTarget>> located = OutputTarget::locate(choices.output, choices.way);
    if (!located) return OpenFailure{std::nullopt, located.error().at(Step::Open, choices.output)};
    if (auto refused = choicesProblem(choices, *located.value())) return OpenFailure{std::move(refused), {}};
    // The run's list of files holds the hash of each, the output's among them.
    if (choices.also.any()) located.value()->digestWhenFinished(choices.threads);
    WriterList writers;
    writers.push_back(std::make_unique<PaupFileWriter>(std::move(located.value()), choices.paup, choices.clock,
                                                       inputScale(choices.datasets)));
    const GapMapBuilder* map = nullptr;
    if (choices.also.map || choices.keepMap) {
        auto builder = std::make_unique<GapMapBuilder>(GapMapOptions{choices.classes, choices.threads});
        map = builder.get();
        writers.push_back(std::move(builder));
    }
    if (!choices.also.any()) return writers;
    const std::string version = choices.paup.version;
    const std::function<std::tm()> clock = choices.clock;
    AlsoFilesOptions also{choices.output, {}, choices.also, choices.threads,
                          [version, clock] { return headerComment(version, clock()); },
                          headerComment(version, std::tm{}).size(), map};
    if (choices.datasets.size() > 1) also.laterPaths.assign(choices.datasets.begin() + 1, choices.datasets.end());
    writers.push_back(std::make_unique<AlsoFiles>(std::move(also)));
    return writers;
}

}  // namespace trevask
