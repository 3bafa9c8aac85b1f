// trevask-bench-formats: the coding run on one generated alignment written as FASTA,
// NEXUS, PHYLIP and Clustal, timed with its peak memory, each format against the FASTA
// run on the same data; judges the targets for NEXUS and PHYLIP.
#include <malloc.h>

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

constexpr double TimeLimit = 20;   // times the FASTA run
constexpr double MemoryLimit = 5;  // times the input file

struct Request {
    gen::GeneratorConfig config{2000, 100000};
    int repeats = 3;
    unsigned threads = 0;
    std::string dir;
};

struct Format {
    const char* name;
    const char* suffix;
};
// FASTA has to stay first: run() takes the time at index 0 as the base of the ratios. The paths
// are built in this order too, so paths[i] belongs to Formats[i].
constexpr Format Formats[] = {{"FASTA", ".fas"}, {"NEXUS", ".nex"}, {"PHYLIP", ".phy"}, {"Clustal", ".aln"}};

void put(std::ofstream& out, const std::string& text) { out.write(text.data(), static_cast<std::streamsize>(text.size())); }

// The alignment in `format`: one line per taxon (Clustal: blocks of 60 columns).
void writeAs(const std::string& format, const std::string& path, const std::vector<std::string>& names,
             const std::vector<std::string>& rows) {
    std::ofstream out(path, std::ios::binary);
    // The width is read from the first row alone, so all rows must have the same length for the
    // NEXUS and PHYLIP headers to be true.
    const std::string columns = std::to_string(rows.empty() ? 0 : rows.front().size());
    if (format == "NEXUS")
        put(out, "#NEXUS\nBEGIN DATA;\n  DIMENSIONS NTAX=" + std::to_string(rows.size()) + " NCHAR=" + columns +
                     ";\n  FORMAT DATATYPE=DNA GAP=- MISSING=?;\n  MATRIX\n");
    if (format == "PHYLIP") put(out, std::to_string(rows.size()) + " " + columns + "\n");
    if (format == "Clustal") {
        put(out, "CLUSTAL W (1.83) multiple sequence alignment\n\n");
        // Each block repeats every name before its piece of the row. substr cuts the last piece
        // short: 130 columns give blocks of 60, 60 and 10. The empty test comes first because
        // front() needs a row.
        for (std::size_t at = 0; !rows.empty() && at < rows.front().size(); at += 60) {
            put(out, "\n");
            for (std::size_t i = 0; i < rows.size(); ++i) put(out, names[i] + " " + rows[i].substr(at, 60) + "\n");
        }
    } else {
        // FASTA gives the name a line of its own; NEXUS and PHYLIP separate name and row by one
        // space, so a name must not contain blanks. The generator builds names from letters,
        // digits and underscores.
        for (std::size_t i = 0; i < rows.size(); ++i)
            put(out, (format == "FASTA" ? ">" + names[i] + "\n" : names[i] + " ") + rows[i] + "\n");
    }
    if (format == "NEXUS") put(out, "  ;\nEND;\n");
    // A failed write leaves the stream in a failed state, so this one check covers every put
    // above. Without the flush, an error on the last buffered bytes would pass unseen in the
    // destructor.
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
ChildResult measure(const std::string& path, const std::string& output, const Request& r) {
    ChildResult best;
    for (int k = 0; k < r.repeats; ++k) {
        // With the earlier output gone, no repeat spends time on replacing a file.
        std::filesystem::remove(output);
        const ChildResult run = codeOnce(path, output, r.threads);
        // The first failing repeat ends the measurement and is returned unchanged, since its
        // report holds the message run() prints.
        if (!run.ok) return run;
        if (k == 0 || run.seconds < best.seconds) {
            // Assigning `run` to `best` overwrites the peak too, so the larger one is worked out
            // first. Repeats of 2.0 s with 300 MB and 1.5 s with 280 MB end as 1.5 s with 300 MB.
            const std::int64_t peak = std::max(best.peakBytes, run.peakBytes);
            best = run;
            best.peakBytes = peak;
        } else {
            best.peakBytes = std::max(best.peakBytes, run.peakBytes);
        }
    }
    return best;
}

int run(const Request& r) {
    const std::string dir = r.dir;
    std::filesystem::create_directories(dir);
    std::vector<std::string> rows;
    std::vector<std::string> names;
    {
        // The generator lives only in this block, so its memory is free before the first child
        // starts. All formats are written from the same rows, which makes their times comparable.
        const gen::Generator generator(r.config);
        rows = generator.sequences(0);
        names = generator.names();
    }
    std::vector<std::string> paths;
    for (const Format& f : Formats) {
        paths.push_back(dir + "/alignment" + f.suffix);
        writeAs(f.name, paths.back(), names, rows);
    }
    // clear() frees the row strings but keeps the vector's own array, which shrink_to_fit asks to
    // release. At the default size the rows come to about 200 MB, which would otherwise weigh on
    // the measured peaks.
    rows.clear();
    rows.shrink_to_fit();
    names.clear();
    ::malloc_trim(0);  // the children start with this process's pages: hand the rows back first
    std::printf("trevask-bench-formats: %d taxa x %lld columns, %d runs each, best time, largest peak\n\n",
                r.config.taxa, static_cast<long long>(r.config.columns), r.repeats);
    std::printf("%-8s %12s %6s %9s %10s %9s %8s\n", "format", "input MB", "gaps", "seconds", "x FASTA", "peak MB",
                "x input");
    double fastaSeconds = 0;
    bool pass = true;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const double input = static_cast<double>(std::filesystem::file_size(paths[i]));
        const ChildResult result = measure(paths[i], dir + "/out.nex", r);
        // A failure in any format, Clustal included, makes the verdict FAIL, but the other formats
        // are still measured.
        if (!result.ok) {
            std::printf("%-8s failed: %s\n", Formats[i].name, result.report.c_str());
            pass = false;
            continue;
        }
        if (i == 0) fastaSeconds = result.seconds;
        // When the FASTA run failed, fastaSeconds is still 0 and the ratio is set to 0 instead of
        // dividing by it. That can't turn into a PASS, because the failure has already cleared
        // `pass`. Otherwise 0.5 s for FASTA and 6 s for NEXUS give 12, within the limit of 20.
        const double timeRatio = fastaSeconds > 0 ? result.seconds / fastaSeconds : 0;
        // The base is this format's own file, not the FASTA file: a peak of 600 MB on a 200 MB
        // input gives 3.
        const double memoryRatio = static_cast<double>(result.peakBytes) / input;
        std::printf("%-8s %12.1f %6s %9.3f %10.1f %9.1f %8.2f\n", Formats[i].name, input / 1e6, result.report.c_str(),
                    result.seconds, timeRatio, static_cast<double>(result.peakBytes) / 1e6, memoryRatio);
        // FASTA is the yardstick and Clustal is only shown. The names are char pointers, so they
        // are wrapped in std::string to compare the text and not the addresses.
        const bool judged = std::string(Formats[i].name) == "NEXUS" || std::string(Formats[i].name) == "PHYLIP";
        if (judged) pass = pass && timeRatio <= TimeLimit && memoryRatio <= MemoryLimit;
    }
    std::printf("\ntarget: NEXUS and PHYLIP within %.0f times the FASTA run and %.0f times the input in memory: %s\n",
                TimeLimit, MemoryLimit, pass ? "PASS" : "FAIL");
    // A missed target gives status 1 just as a failed run does.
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
    app.add_option("--threads", r.threads, "Threads, 0 for one per core")->check(CLI::Range(0, 4096));
    app.add_option("--dir", r.dir, "Where the files go (default: a new folder in /tmp, removed after)");
    if (const auto stop = gen::parseCommandLine(app, argc, argv)) return *stop;
    // Must be settled before r.dir is filled in below; afterwards a temporary folder looks the
    // same as one given by the user.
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
        // r.dir is still empty when mkdtemp itself failed, and then there is nothing to remove. In
        // a folder the user named, the alignments stay.
        if (ownDir && !r.dir.empty()) std::filesystem::remove_all(r.dir);
        std::fprintf(stderr, "trevask-bench-formats: %s\n", e.what());
        return 1;
    }
}
