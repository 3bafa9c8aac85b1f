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
#include "bench/measure.h"
#include "bench/options.h"
#include "bench/report.h"

namespace {

using namespace trevask::bench;

constexpr const char* Usage =
    "usage: trevask-bench [--quick] [--threads N] [--dir DIR] [--repeat N] [--keep] [--in-place]\n"
    "  --quick      small sizes only (a smoke run of a few seconds)\n"
    "  --threads N  gap-scan threads, 0 for one per core (default 0)\n"
    "  --dir DIR    where the generated files go (default: a new folder in /tmp, removed after)\n"
    "  --repeat N   runs per size, the best time counts (default 3)\n"
    "  --keep       leave the generated datasets in DIR\n"
    "  --in-place   write the output in place, as the desktop program does, instead of\n"
    "               beside it and renamed on success, as trevask-cli does\n";

struct Request {
    BenchOptions options;
    bool quick = false;
};

Request parse(int argc, char** argv) {
    Request r;
    trevask::gen::OptionReader in(argc, argv);
    while (!in.done()) {
        const std::string o = in.next();
        if (o == "--quick") r.quick = true;
        else if (o == "--threads") r.options.threads = static_cast<unsigned>(in.number(0, 4096));
        else if (o == "--dir") r.options.dir = in.text();
        else if (o == "--repeat") r.options.repeats = static_cast<int>(in.number(1, 100));
        else if (o == "--keep") r.options.keepFiles = true;
        else if (o == "--in-place") r.options.inPlace = true;
        else throw std::invalid_argument("unknown option " + o);
    }
    return r;
}

std::string makeTempDir() {
    std::string pattern = "/tmp/trevask-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a folder in /tmp");
    return pattern;
}

bool runPlan(const CasePlan& plan, const BenchOptions& options, const std::string& dir) {
    printHeader(options, std::thread::hardware_concurrency(), selfPeakBytes());
    std::vector<CaseFigures> figures;
    bool allRan = true;
    for (std::size_t i = 0; i < plan.cases.size(); ++i) {
        figures.push_back(runCase(plan.cases[i], i + 1, dir, options));
        printCase(figures.back());
        allRan = allRan && figures.back().ok;
    }
    printGrowth(figures);
    printPhases(figures);
    printTargets(plan, figures);
    return allRan;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(Usage, stdout);
        return 0;
    }
    try {
        Request request = parse(argc, argv);
        const bool ownDir = request.options.dir.empty();
        const std::string dir = ownDir ? makeTempDir() : request.options.dir;
        std::filesystem::create_directories(dir);
        bool ok = false;
        try {
            ok = runPlan(request.quick ? quickPlan() : fullPlan(), request.options, dir);
        } catch (...) {
            if (ownDir) std::filesystem::remove_all(dir);
            throw;
        }
        if (ownDir && !request.options.keepFiles) std::filesystem::remove_all(dir);
        return ok ? 0 : 1;
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "trevask-bench: %s\n%s", e.what(), Usage);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trevask-bench: %s\n", e.what());
        return 1;
    }
}
