// trevask-bench-formats: the coding run on one generated alignment written as FASTA,
// NEXUS and PHYLIP (one line per taxon, and interleaved) and Clustal, timed on one
// thread and on all with its peak memory, each format against the FASTA run on the same
// data; checks that every output is FASTA's and judges the targets for NEXUS and PHYLIP.
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/command_line.h"
#include "bench/generator.h"
#include "bench/measure.h"
#include "core/coding_run.h"
#include "core/settings.h"

namespace {

using namespace trevask;
using namespace trevask::bench;

// Targets, against the FASTA run of the same alignment on as many threads.
constexpr double OneThreadLimit = 3;  // NEXUS and PHYLIP on one thread
constexpr double AllThreadsLimit = 5;  // on every thread
constexpr double MemoryLimit = 1.5;    // peak

struct Request {
    gen::GeneratorConfig config{2000, 100000};
    int repeats = 3;
    unsigned threads = 0;
    std::string dir;
};

struct Format {
    const char* name;
    const char* suffix;
    bool judged;  // NEXUS and PHYLIP
};
constexpr Format Formats[] = {{"FASTA", ".fas", false},         {"NEXUS", ".nex", true},
                              {"NEXUS-int", ".int.nex", true},  {"PHYLIP", ".phy", true},
                              {"PHYLIP-int", ".int.phy", true}, {"Clustal", ".aln", false}};
constexpr std::size_t BlockColumns = 60;  // of the interleaved and Clustal layouts

void put(std::ofstream& out, const std::string& text) { out.write(text.data(), static_cast<std::streamsize>(text.size())); }

// Blocks of 60 columns, a line per taxon: every name on every line, or (PHYLIP) only
// on the first block's.
void putBlocks(std::ofstream& out, const std::vector<std::string>& names, const std::vector<std::string>& rows,
               bool namesOnEveryBlock) {
    for (std::size_t at = 0; !rows.empty() && at < rows.front().size(); at += BlockColumns) {
        if (at > 0) put(out, "\n");
        for (std::size_t i = 0; i < rows.size(); ++i)
            put(out, (at == 0 || namesOnEveryBlock ? names[i] + " " : std::string()) + rows[i].substr(at, BlockColumns) + "\n");
    }
}

// The alignment in `format`: one line per taxon, or blocks of 60 columns.
void writeAs(const std::string& format, const std::string& path, const std::vector<std::string>& names,
             const std::vector<std::string>& rows) {
    std::ofstream out(path, std::ios::binary);
    const std::string columns = std::to_string(rows.empty() ? 0 : rows.front().size());
    const bool nexus = format.starts_with("NEXUS"), phylip = format.starts_with("PHYLIP");
    const bool interleaved = format.ends_with("-int");
    if (nexus)
        put(out, "#NEXUS\nBEGIN DATA;\n  DIMENSIONS NTAX=" + std::to_string(rows.size()) + " NCHAR=" + columns +
                     ";\n  FORMAT DATATYPE=DNA GAP=- MISSING=?" + (interleaved ? " INTERLEAVE" : "") + ";\n  MATRIX\n");
    if (phylip) put(out, std::to_string(rows.size()) + " " + columns + "\n");
    if (format == "Clustal") {
        put(out, "CLUSTAL W (1.83) multiple sequence alignment\n\n\n");
        putBlocks(out, names, rows, true);
    } else if (interleaved) {
        putBlocks(out, names, rows, nexus);
    } else {
        for (std::size_t i = 0; i < rows.size(); ++i)
            put(out, (format == "FASTA" ? ">" + names[i] + "\n" : names[i] + " ") + rows[i] + "\n");
    }
    if (nexus) put(out, "  ;\nEND;\n");
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// Each run has a child process to itself, so the memory one format needs doesn't count towards the
// peak of the next. The gap count travels back as the report text, which run() prints in the
// "gaps" column.
ChildResult codeOnce(const std::string& path, const std::string& output, unsigned threads) {
    return runInChild([&] {
        RunSettings settings;
        settings.fileCount = 1;
        RunOptions options;
        options.threads = threads;
        options.replaceOnSuccess = true;
        const RunOutcome outcome = CodingRun(settings, options).run({path}, output);
        if (!outcome.ok()) throw std::runtime_error(outcome.fullText());
        return std::to_string(outcome.summary.gapCount);
    });
}

// Best time and largest peak of the repeats.
ChildResult measure(const std::string& path, const std::string& output, unsigned threads, int repeats) {
    ChildResult best;
    for (int k = 0; k < repeats; ++k) {
        std::filesystem::remove(output);
        const ChildResult run = codeOnce(path, output, threads);
        if (!run.ok) return run;
        if (k == 0 || run.seconds < best.seconds) {
            const std::int64_t peak = std::max(best.peakBytes, run.peakBytes);
            best = run;
            best.peakBytes = peak;
        } else {
            best.peakBytes = std::max(best.peakBytes, run.peakBytes);
        }
    }
    return best;
}

// A hash of the output file without its time and its [Datafile: ...] line, which names
// the input, read a line at a time: this process stays small, as its children start with
// its pages.
std::uint64_t outputHash(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("[Datafile: ") || line.starts_with("[File written by program")) continue;
        for (const char c : line + '\n') hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return hash;
}

struct Figures {
    ChildResult one, all;
    double input = 0;
    std::uint64_t output = 0;
};

int run(const Request& r) {
    const std::string dir = r.dir;
    std::filesystem::create_directories(dir);
    std::vector<std::string> rows;
    std::vector<std::string> names;
    {
        gen::GeneratorConfig config = r.config;
        config.missingLevel = 0;  // FASTA keeps a lower-case 'n', the other formats make it 'N'
        const gen::Generator generator(config);
        rows = generator.sequences(0);
        names = generator.names();
    }
    std::vector<std::string> paths;
    for (const Format& f : Formats) {
        paths.push_back(dir + "/alignment" + f.suffix);
        writeAs(f.name, paths.back(), names, rows);
    }
    rows.clear();
    rows.shrink_to_fit();
    names.clear();
    ::malloc_trim(0);  // the children start with this process's pages: hand the rows back first
    std::printf("trevask-bench-formats: %d taxa x %lld columns, %d runs each, best time, largest peak\n\n",
                r.config.taxa, static_cast<long long>(r.config.columns), r.repeats);
    std::printf("%-10s %8s %6s %9s %7s %9s %7s %8s %7s %s\n", "format", "input MB", "gaps", "1 thread", "x FASTA",
                "all", "x FASTA", "peak MB", "x FASTA", "output");
    std::vector<Figures> figures;
    bool pass = true;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Figures f;
        f.input = static_cast<double>(std::filesystem::file_size(paths[i]));
        const std::string output = dir + "/out.nex";
        f.one = measure(paths[i], output, 1, r.repeats);
        f.all = measure(paths[i], output, r.threads, r.repeats);
        if (!f.one.ok || !f.all.ok) {
            std::printf("%-10s failed: %s\n", Formats[i].name, (f.one.ok ? f.all : f.one).report.c_str());
            pass = false;
            figures.push_back(f);
            continue;
        }
        f.output = outputHash(output);
        figures.push_back(f);
        const Figures& fasta = figures.front();
        const double one = f.one.seconds / fasta.one.seconds, all = f.all.seconds / fasta.all.seconds;
        const std::int64_t peak = std::max(f.one.peakBytes, f.all.peakBytes);
        const double memory = static_cast<double>(peak) / static_cast<double>(std::max(fasta.one.peakBytes, fasta.all.peakBytes));
        const bool same = f.output == fasta.output;
        std::printf("%-10s %8.1f %6s %9.3f %7.2f %9.3f %7.2f %8.1f %7.2f %s\n", Formats[i].name, f.input / 1e6,
                    f.one.report.c_str(), f.one.seconds, one, f.all.seconds, all, static_cast<double>(peak) / 1e6,
                    memory, same ? "same" : "DIFFERS");
        pass = pass && same;
        if (Formats[i].judged) pass = pass && one <= OneThreadLimit && all <= AllThreadsLimit && memory <= MemoryLimit;
    }
    std::printf("\ntarget: NEXUS and PHYLIP within %.0f times the FASTA run on one thread, %.0f times on all, a peak "
                "within %.1f times FASTA's, every output the same: %s\n",
                OneThreadLimit, AllThreadsLimit, MemoryLimit, pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Times the coding run on one alignment written as FASTA, NEXUS, PHYLIP and Clustal.",
                 "trevask-bench-formats"};
    Request r;
    app.add_option("--taxa", r.config.taxa, "Taxa")->check(CLI::Range(1, 100000));
    app.add_option("--columns", r.config.columns, "Columns")->check(CLI::Range(1, 10000000));
    app.add_option("--repeat", r.repeats, "Runs per format; the best time counts")->check(CLI::Range(1, 20));
    app.add_option("--threads", r.threads, "Threads of the run on all threads, 0 for one per core")
        ->check(CLI::Range(0, 4096));
    app.add_option("--dir", r.dir, "Where the files go (default: a new folder in /tmp, removed after)");
    if (const auto stop = gen::parseCommandLine(app, argc, argv)) return *stop;
    const bool ownDir = r.dir.empty();
    try {
        if (ownDir) {
            std::string pattern = "/tmp/trevask-formats-XXXXXX";
            if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a folder in /tmp");
            r.dir = pattern;
        }
        const int status = run(r);
        if (ownDir) std::filesystem::remove_all(r.dir);
        return status;
    } catch (const std::exception& e) {
        if (ownDir && !r.dir.empty()) std::filesystem::remove_all(r.dir);
        std::fprintf(stderr, "trevask-bench-formats: %s\n", e.what());
        return 1;
    }
}
