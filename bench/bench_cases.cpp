#include "bench/bench_cases.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "bench/generator.h"
#include "bench/measure.h"
#include "core/coding_run.h"
#include "core/settings.h"
#include "writers/also_files.h"

namespace trevask::bench {

std::string CaseShape::label() const {
    std::string text = std::to_string(taxa) + " x " + std::to_string(columns);
    if (datasets > 1) text = std::to_string(datasets) + " x " + text;
    return kind.empty() ? text : kind + " " + text;
}

namespace {

using gen::Layout;

// Realistic evolved data: indels on a tree, missing data, ragged ends, 60 columns a line.
CaseShape sized(std::int32_t taxa, std::int64_t columns, std::int32_t datasets = 1, const char* kind = "") {
    CaseShape c;
    c.taxa = taxa;
    c.columns = columns;
    c.datasets = datasets;
    c.kind = kind;
    return c;
}

// Evolved data with short indels only, `perKilo` of them per 1000 columns: many
// distinct gaps shared by clades, as in the dense data other programs are timed on.
CaseShape dense(const char* kind, std::int32_t taxa, std::int64_t columns, std::int32_t perKilo) {
    CaseShape c = sized(taxa, columns, 1, kind);
    c.indelsPerKilo = perKilo;
    c.longIndels = false;
    return c;
}

// One line per sequence, laid out as `layout` says.
CaseShape line(const char* kind, std::int32_t taxa, std::int64_t columns, Layout layout) {
    CaseShape c = sized(taxa, columns, 1, kind);
    c.layout = layout;
    c.lineWidth = 0;
    return c;
}

// The same case, also writing the files for every other program.
CaseShape withAlso(CaseShape c) {
    c.alsoAll = true;
    c.kind = c.kind.empty() ? "also all" : c.kind + " also all";
    return c;
}

// The same case, also writing the picture of its gaps.
CaseShape withMap(CaseShape c) {
    c.alsoMap = true;
    c.kind = c.kind.empty() ? "also map" : c.kind + " also map";
    return c;
}

// The same case rewritten as `variant` says; a variant is seeded as the case it is judged
// against (seeded()), so that both hold the same alignments.
CaseShape as(CaseShape c, Variant variant) {
    c.variant = variant;
    c.kind = c.kind.empty() ? variantName(variant) : c.kind + " " + variantName(variant);
    return c;
}

// Every case gets a seed of its own that stays with it when only some cases run.
// A case run with the picture of its gaps codes the very datasets of the case it is
// judged against.
CasePlan seeded(CasePlan plan) {
    for (std::size_t i = 0; i < plan.cases.size(); ++i) plan.cases[i].seed = i + 1;
    for (const AlsoPair& pair : plan.map) plan.cases[pair.also].seed = plan.cases[pair.plain].seed;
    for (const VariantPair& pair : plan.variants) plan.cases[pair.variant].seed = plan.cases[pair.base].seed;
    return plan;
}

}  // namespace

CasePlan fullPlan() {
    CasePlan plan;
    plan.cases = {sized(50, 2'000),
                  sized(200, 10'000),
                  sized(500, 25'000, 4),
                  sized(1'000, 50'000),
                  sized(2'000, 25'000),
                  sized(2'500, 20'000),
                  sized(2'000, 100'000),
                  sized(10'000, 20'000),
                  dense("dense", 1'000, 50'000, 400),
                  dense("dense", 2'000, 100'000, 250),
                  dense("gap-dense", 2'000, 100'000, 1'000),
                  line("dense line", 2, 100'000'000, Layout::DenseGaps),
                  line("one gap", 2, 100'000'000, Layout::OneLongGap),
                  sized(100'000, 2'000, 1, "many taxa"),
                  sized(4, 50'000'000, 1, "few taxa"),
                  withAlso(sized(2'000, 100'000)),
                  sized(8, 60, 1'000, "many small"),  // threads must not cost time here
                  withMap(sized(2'000, 100'000)),
                  as(sized(2'000, 100'000), Variant::Protein),
                  as(sized(500, 1'000, 200), Variant::Padded),
                  as(sized(500, 1'000, 200), Variant::ByName)};
    plan.growth = {{4, 6}, {5, 7}};  // four times the columns; four times the taxa
    plan.also = {{6, 15}};
    plan.map = {{6, 17}};
    plan.variants = {{6, 18, 1.10, false}, {19, 20, 1.5, true}};
    return seeded(plan);
}

CasePlan quickPlan() {
    CasePlan plan;
    plan.cases = {sized(50, 2'000),
                  sized(100, 4'000, 3),
                  sized(200, 5'000),
                  sized(200, 20'000),
                  sized(800, 5'000),
                  dense("gap-dense", 200, 5'000, 1'000),
                  line("dense line", 2, 200'000, Layout::DenseGaps),
                  line("one gap", 2, 200'000, Layout::OneLongGap),
                  sized(5'000, 100, 1, "many taxa"),
                  sized(3, 200'000, 1, "few taxa"),
                  withAlso(sized(200, 20'000)),
                  sized(8, 60, 200, "many small"),
                  withMap(sized(200, 20'000)),
                  as(sized(200, 20'000), Variant::Protein),
                  as(sized(50, 500, 20), Variant::Padded),
                  as(sized(50, 500, 20), Variant::ByName)};
    plan.growth = {{2, 3}, {2, 4}};
    plan.also = {{3, 10}};
    plan.map = {{3, 12}};
    plan.variants = {{3, 13, 1.10, false}, {14, 15, 1.5, true}};
    return seeded(plan);
}

namespace {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<std::string> generateFiles(const CaseShape& shape, std::uint64_t seed, const std::string& dir,
                                       const std::string& stem, double& seconds) {
    const ChildResult made = runInChild([&] {
        gen::GeneratorConfig config;
        config.taxa = shape.taxa;
        config.columns = shape.columns;
        config.datasets = shape.datasets;
        config.seed = seed;
        config.layout = shape.layout;
        config.indelsPerKilo = shape.indelsPerKilo;
        config.longIndels = shape.longIndels;
        config.lineWidth = shape.lineWidth;
        std::string paths;
        for (const auto& path : gen::writeDatasetFiles(gen::Generator(config), dir, stem)) paths += path + "\n";
        return paths;
    });
    if (!made.ok) throw std::runtime_error("generating the datasets failed: " + made.report);
    seconds = made.seconds;
    return splitLines(made.report);
}

// Splits a run's time by its progress reports, roughly: a dataset is being read from
// its first report to its first scan report (which comes after the first piece of the
// scan), and scanned until its last one; the rest is writing.
class PhaseClock {
public:
    void operator()(const RunProgress& p) {
        const std::int64_t t = nowNanos();
        if (p.columnsTotal == 0) {
            closeScan();
            readFrom_ = t;
        } else if (!scanning_) {
            read_ += t - readFrom_;
            scanFrom_ = lastScan_ = t;
            scanning_ = true;
        } else {
            lastScan_ = t;
        }
    }
    std::string text() {
        closeScan();
        return std::to_string(static_cast<double>(read_) * 1e-9) + " " +
               std::to_string(static_cast<double>(scan_) * 1e-9);
    }

private:
    void closeScan() {
        if (scanning_) scan_ += lastScan_ - scanFrom_;
        scanning_ = false;
    }

    std::int64_t readFrom_ = 0;
    std::int64_t scanFrom_ = 0;
    std::int64_t lastScan_ = 0;
    bool scanning_ = false;
    std::int64_t read_ = 0;
    std::int64_t scan_ = 0;
};

// The coding run as the command-line program makes it, or in place as the desktop
// program does; its report is "gaps read scan".
ChildResult codingRun(const std::vector<std::string>& paths, const std::string& output, const BenchOptions& bench,
                      unsigned threads, const CaseShape& shape) {
    return runInChild([&] {
        RunSettings settings;
        settings.fileCount = static_cast<std::int32_t>(paths.size());
        if (shape.variant == Variant::Protein) settings.dataType = DataType::Protein;
        auto phases = std::make_shared<PhaseClock>();
        RunOptions options;
        options.threads = threads;
        options.replaceOnSuccess = !bench.inPlace;
        options.progress = [phases](const RunProgress& p) { (*phases)(p); };
        options.also = shape.alsoAll ? AlsoWrite{true, true, true, true} : AlsoWrite{};
        options.also.map = shape.alsoMap;
        options.matchNames = shape.variant == Variant::ByName;
        const RunOutcome outcome = CodingRun(settings, options).run(paths, output);
        if (!outcome.ok()) throw std::runtime_error(outcome.fullText());
        return std::to_string(outcome.summary.gapCount) + " " + phases->text();
    });
}

std::string fileTail(const std::string& path, std::int64_t size, std::int64_t want) {
    const std::int64_t from = std::max<std::int64_t>(0, size - want);
    std::string tail(static_cast<std::size_t>(size - from), '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot read " + path);
    const ssize_t n = ::pread(fd, tail.data(), tail.size(), from);
    ::close(fd);
    tail.resize(static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    return tail;
}

// Gap counts of the datasets, from the "charset regionK_gaps = a-b;" lines of the output.
std::vector<std::int64_t> gapsPerDataset(const std::string& output, std::int64_t size, std::int32_t datasets) {
    const std::string tail = fileTail(output, size, 4096 + 128 * static_cast<std::int64_t>(datasets));
    std::vector<std::int64_t> gaps;
    for (std::int32_t k = 1; k <= datasets; ++k) {
        const std::string key = "charset region" + std::to_string(k) + "_gaps = ";
        const std::size_t at = tail.rfind(key);
        if (at == std::string::npos) throw std::runtime_error("the output has no " + key + "line");
        std::int64_t first = 0;
        std::int64_t last = 0;
        char dash = 0;
        std::istringstream(tail.substr(at + key.size())) >> first >> dash >> last;
        gaps.push_back(last - first + 1);
    }
    return gaps;
}

// Every file beside the output that a case may write.
AlsoWrite everyFile() {
    AlsoWrite every{true, true, true, true};
    every.map = true;
    return every;
}

// Every timing starts from the same state: no earlier output to replace and no dirty
// pages, since dropping or truncating a file waits for its pages under writeback.
void settle(const std::string& staleOutput) {
    if (!staleOutput.empty()) {
        std::filesystem::remove(staleOutput);
        for (const std::string& path : alsoPaths(staleOutput, everyFile()))
            std::filesystem::remove(path);
    }
    ::sync();
}

// The bytes of the files for other programs that the run left beside `output`.
std::int64_t alsoBytes(const std::string& output) {
    std::int64_t bytes = 0;
    std::error_code absent;
    for (const std::string& path : alsoPaths(output, everyFile())) {
        const auto size = std::filesystem::file_size(path, absent);
        if (!absent) bytes += static_cast<std::int64_t>(size);
    }
    return bytes;
}

// One repeat of the coding run on `threads` threads, kept in `into` when it is the best so far.
bool measureRun(CaseFigures& f, RunFigures& into, bool first, const std::vector<std::string>& paths,
                const std::string& output, const BenchOptions& options, unsigned threads) {
    settle(output);
    const ChildResult run = codingRun(paths, output, options, threads, f.shape);
    if (!run.ok) {
        f.failure = run.report;
        return false;
    }
    if (first || run.seconds < into.seconds) {
        into.seconds = run.seconds;
        into.userSeconds = run.userSeconds;
        into.systemSeconds = run.systemSeconds;
        into.minorFaults = run.minorFaults;
        std::istringstream(run.report) >> f.gaps >> into.readSeconds >> into.scanSeconds;
    }
    into.peakBytes = std::max(into.peakBytes, run.peakBytes);
    return true;
}

void measureRuns(CaseFigures& f, const std::vector<std::string>& paths, const std::string& stem,
                 const BenchOptions& options) {
    const std::string output = stem + ".nex";
    const bool singleToo = options.threads != 1;
    for (int r = 0; r < f.repeats; ++r) {
        if (!measureRun(f, f.all, r == 0, paths, output, options, options.threads)) return;
        if (singleToo && !measureRun(f, f.single, r == 0, paths, output, options, 1)) return;
        f.outputBytes = static_cast<std::int64_t>(std::filesystem::file_size(output));
        f.alsoBytes = alsoBytes(output);
        settle("");
        // The floor is the denominator of a ratio: a slow sample would flatter the run.
        const std::int64_t written = f.outputBytes + f.alsoBytes;
        double floor = ioFloorSeconds(paths, written, stem + ".floor");
        for (int again = 1; again < 3; ++again) {
            settle("");
            floor = std::min(floor, ioFloorSeconds(paths, written, stem + ".floor"));
        }
        f.floorSeconds = r == 0 ? floor : std::min(f.floorSeconds, floor);
    }
    const auto gaps = gapsPerDataset(output, f.outputBytes, f.shape.datasets);
    for (std::size_t k = 0; k < paths.size(); ++k) {
        const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(paths[k]));
        f.largestNeed = std::max(f.largestNeed, bytes + (f.shape.taxa + 16) * gaps[k]);
        if (f.shape.alsoAll) f.heldGapCells += static_cast<std::int64_t>(f.shape.taxa) * gaps[k];
    }
    if (!singleToo) f.single = f.all;
    f.ok = true;
    settle(output);
}

}  // namespace

CaseFigures runCase(const CaseShape& shape, std::uint64_t seed, const std::string& dir,
                    const BenchOptions& options) {
    CaseFigures f;
    f.shape = shape;
    const std::string stem = "bench_" + std::to_string(shape.datasets) + "x" + std::to_string(shape.taxa) + "x" +
                             std::to_string(shape.columns);
    std::vector<std::string> paths;
    try {
        paths = generateFiles(shape, seed, dir, stem, f.generateSeconds);
        applyVariant(shape.variant, paths, seed);
        for (const auto& path : paths) f.inputBytes += static_cast<std::int64_t>(std::filesystem::file_size(path));
        f.repeats = options.repeats > 0 ? options.repeats : 3;
        measureRuns(f, paths, dir + "/" + stem, options);
    } catch (const std::exception& e) {
        f.ok = false;
        f.failure = e.what();
    }
    if (!options.keepFiles)
        for (const auto& path : paths) std::filesystem::remove(path);
    return f;
}

}  // namespace trevask::bench
