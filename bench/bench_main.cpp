// trevask-bench: times the real coding run on generated datasets of growing size and
// compares it with plain I/O on the same files, with the peak memory of every case.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_cases.h"
#include "bench/command_line.h"
#include "bench/measure.h"
#include "bench/report.h"

namespace {

using namespace trevask::bench;

struct Request {
    BenchOptions options;
    bool quick = false;
    std::string only;  // run only the cases whose label holds this text
};

// CLI11 keeps references to the fields of `r` and fills them during parsing, so `r` has to outlive
// the parse.
void addOptions(CLI::App& app, Request& r) {
    app.add_flag("--quick", r.quick, "Small sizes only (a smoke run of a few seconds)");
    app.add_option("--case", r.only, "Only the cases whose label holds this text, e.g. \"dense line\"");
    app.add_option("--threads", r.options.threads, "Threads for reading and the gap scan, 0 for one per core; every case also runs on one")
        ->check(CLI::Range(0, 4096));
    app.add_option("--dir", r.options.dir, "Where the generated files go (default: a new folder in /tmp, removed after)");
    // The range starts at 1, so the default 0 survives only when the option is absent, and runCase
    // then takes 3 repeats.
    app.add_option("--repeat", r.options.repeats, "Runs per size; the best time counts")->check(CLI::Range(1, 100));
    app.add_flag("--keep", r.options.keepFiles, "Leave the generated datasets in DIR");
    app.add_flag("--in-place", r.options.inPlace,
                 "Write the output in place, as the desktop program does, instead of beside it and renamed on "
                 "success, as trevask-cli does");
}

// mkdtemp replaces the X's inside `pattern` itself, so the returned string is the name of the
// folder just made.
std::string makeTempDir() {
    std::string pattern = "/tmp/trevask-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a folder in /tmp");
    return pattern;
}

// The plan's cases whose label holds `only`, and the growth pairs among them.
CasePlan selectCases(const CasePlan& plan, const std::string& only) {
    if (only.empty()) return plan;
    CasePlan chosen;
    // Maps a case's index in `plan` to its index in `chosen`. The initial value, the plan's size,
    // marks a case left out: it can't be below chosen.cases.size(), so the bounds tests below drop
    // its pairs. With the quick plan and "200 x 20000", cases 3, 10, 12 and 13 move to 0, 1, 2 and
    // 3; the map pair {3, 12} becomes {0, 2}, while the growth pair {2, 3} goes because case 2
    // stays at 16.
    std::vector<std::size_t> placeOf(plan.cases.size(), plan.cases.size());
    for (std::size_t i = 0; i < plan.cases.size(); ++i) {
        if (plan.cases[i].label().find(only) == std::string::npos) continue;
        placeOf[i] = chosen.cases.size();
        // The copy carries the seed given in the full plan, so a case run alone codes the same
        // data as in a whole run.
        chosen.cases.push_back(plan.cases[i]);
    }
    for (const GrowthPair& pair : plan.growth)
        if (placeOf[pair.smaller] < chosen.cases.size() && placeOf[pair.larger] < chosen.cases.size())
            chosen.growth.push_back({placeOf[pair.smaller], placeOf[pair.larger]});
    for (const AlsoPair& pair : plan.map)
        if (placeOf[pair.plain] < chosen.cases.size() && placeOf[pair.also] < chosen.cases.size())
            chosen.map.push_back({placeOf[pair.plain], placeOf[pair.also]});
    for (const VariantPair& pair : plan.variants)
        if (placeOf[pair.base] < chosen.cases.size() && placeOf[pair.variant] < chosen.cases.size())
            chosen.variants.push_back({placeOf[pair.base], placeOf[pair.variant], pair.timeLimit, pair.memoryToo});
    return chosen;
}

// Runs the cases in plan order and goes on after a failed one. The result tells only whether every
// case ran, not whether the targets were met.
bool runPlan(const CasePlan& plan, const BenchOptions& options, const std::string& dir) {
    printHeader(options, std::thread::hardware_concurrency(), selfPeakBytes());
    std::vector<CaseFigures> figures;
    bool allRan = true;
    for (std::size_t i = 0; i < plan.cases.size(); ++i) {
        // A failed case gets its entry too, which keeps figures[i] in step with plan.cases[i], the
        // numbering the plan's pairs use.
        figures.push_back(runCase(plan.cases[i], plan.cases[i].seed, dir, options));
        printCase(figures.back());
        allRan = allRan && figures.back().ok;
    }
    printGrowth(figures);
    printPhases(figures);
    printTargets(plan, figures, options.inPlace);
    return allRan;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Times the coding run on generated datasets of growing size against plain I/O.", "trevask-bench"};
    Request request;
    addOptions(app, request);
    // An optional holding 0 still tests true, so --help ends the program here as well.
    if (const auto stop = trevask::gen::parseCommandLine(app, argc, argv)) return *stop;
    try {
        // Only a folder made here is removed whole; one named with --dir stays.
        const bool ownDir = request.options.dir.empty();
        const std::string dir = ownDir ? makeTempDir() : request.options.dir;
        std::filesystem::create_directories(dir);
        bool ok = false;
        try {
            ok = runPlan(selectCases(request.quick ? quickPlan() : fullPlan(), request.only), request.options, dir);
        } catch (...) {
            // Cleans up before the outer handler prints the message and returns 1.
            if (ownDir) std::filesystem::remove_all(dir);
            throw;
        }
        if (ownDir && !request.options.keepFiles) std::filesystem::remove_all(dir);
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trevask-bench: %s\n", e.what());
        return 1;
    }
}
