// trevask-gen: writes generated aligned datasets to files.
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "bench/generator.h"
#include "bench/options.h"

namespace {

constexpr const char* Usage =
    "usage: trevask-gen [--taxa N] [--columns N] [--seed N] [--datasets N] [--width N]\n"
    "                   [--indels N] [--missing N] [--crlf] [--stem NAME] --out DIR\n"
    "  --width N    sequence characters per line, 0 for one line (default 60)\n"
    "  --indels N   indel events per 1000 columns (default 12)\n"
    "  --missing N  amount of '?', 'n', 'N': 0 none, 1 default, higher more\n"
    "Writes DIR/NAME_1.fas ... (NAME defaults to 'dataset') with the same taxa in each.\n";

struct GenRequest {
    trevask::gen::GeneratorConfig config;
    std::string dir;
    std::string stem = "dataset";
};

GenRequest parse(int argc, char** argv) {
    GenRequest r;
    trevask::gen::OptionReader in(argc, argv);
    while (!in.done()) {
        const std::string o = in.next();
        if (o == "--taxa") r.config.taxa = static_cast<std::int32_t>(in.number(0, 1'000'000));
        else if (o == "--columns") r.config.columns = in.number(0, 100'000'000);
        else if (o == "--seed") r.config.seed = static_cast<std::uint64_t>(in.number(0, INT64_MAX));
        else if (o == "--datasets") r.config.datasets = static_cast<std::int32_t>(in.number(1, 1000));
        else if (o == "--width") r.config.lineWidth = static_cast<std::int32_t>(in.number(0, 1'000'000));
        else if (o == "--indels") r.config.indelsPerKilo = static_cast<std::int32_t>(in.number(0, 1000));
        else if (o == "--missing") r.config.missingLevel = static_cast<std::int32_t>(in.number(0, 100));
        else if (o == "--crlf") r.config.crlf = true;
        else if (o == "--stem") r.stem = in.text();
        else if (o == "--out") r.dir = in.text();
        else throw std::invalid_argument("unknown option " + o);
    }
    if (r.dir.empty()) throw std::invalid_argument("--out DIR is required");
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(Usage, stdout);
        return 0;
    }
    try {
        const GenRequest request = parse(argc, argv);
        std::filesystem::create_directories(request.dir);
        const auto t0 = std::chrono::steady_clock::now();
        const trevask::gen::Generator generator(request.config);
        for (const std::string& path : writeDatasetFiles(generator, request.dir, request.stem))
            std::printf("%s\t%ju bytes\n", path.c_str(),
                        static_cast<std::uintmax_t>(std::filesystem::file_size(path)));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
        std::fprintf(stderr, "trevask-gen: %.2f s\n", took.count());
        return 0;
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "trevask-gen: %s\n%s", e.what(), Usage);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trevask-gen: %s\n", e.what());
        return 1;
    }
}
