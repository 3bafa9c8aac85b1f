// trevask-gen: writes generated aligned datasets to files.
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <string>

#include "bench/command_line.h"
#include "bench/generator.h"

namespace {

struct GenRequest {
    trevask::gen::GeneratorConfig config;
    std::string dir;
    std::string stem = "dataset";
};

void addOptions(CLI::App& app, GenRequest& r) {
    app.add_option("--taxa", r.config.taxa, "Taxa in every dataset")->check(CLI::Range(0, 1'000'000));
    app.add_option("--columns", r.config.columns, "Columns of every dataset")->check(CLI::Range(0, 100'000'000));
    // Names, tree and datasets all draw from streams derived from this one number.
    app.add_option("--seed", r.config.seed, "Seed of the random numbers: the same seed gives the same files");
    app.add_option("--datasets", r.config.datasets, "Datasets, with the same taxa")->check(CLI::Range(1, 1000));
    app.add_option("--width", r.config.lineWidth, "Sequence characters per line, 0 for one line")
        ->check(CLI::Range(0, 1'000'000));
    app.add_option("--indels", r.config.indelsPerKilo, "Indel events per 1000 columns")->check(CLI::Range(0, 1000));
    app.add_option("--missing", r.config.missingLevel, "Amount of '?', 'n', 'N': 0 none, 1 some, higher more")
        ->check(CLI::Range(0, 100));
    app.add_flag("--crlf", r.config.crlf, "End lines with CR LF");
    // The leading "!" makes CLI11 store false when the flag is given, so longIndels keeps its
    // default unless the user asks for short indels only.
    app.add_flag("!--no-long-indels", r.config.longIndels, "Only short indels (1 to 12 columns)");
    // The transformer swaps the typed name for the enum value before it is stored, ignoring case:
    // "Dense" becomes DenseGaps. A name outside the map is a usage error.
    const std::map<std::string, trevask::gen::Layout> layouts{{"evolved", trevask::gen::Layout::Evolved},
                                                              {"dense", trevask::gen::Layout::DenseGaps},
                                                              {"one-gap", trevask::gen::Layout::OneLongGap}};
    app.add_option("--layout", r.config.layout,
                   "evolved (indels on a tree), dense (a short gap every few bases in every taxon) or one-gap "
                   "(the first taxon one gap over all inner columns)")
        ->transform(CLI::CheckedTransformer(layouts, CLI::ignore_case));
    app.add_option("--stem", r.stem, "Files are DIR/STEM_1.fas, DIR/STEM_2.fas, ...");
    // Without --out the parse fails, so the program stops with status 2 before it creates a folder
    // or a file.
    app.add_option("--out", r.dir, "Folder to write into")->required();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Writes generated aligned datasets with the same taxa in each.", "trevask-gen"};
    GenRequest request;
    addOptions(app, request);
    if (const auto stop = trevask::gen::parseCommandLine(app, argc, argv)) return *stop;
    try {
        std::filesystem::create_directories(request.dir);
        // The measured time covers making the names, generating and writing all datasets, and
        // printing the list.
        const auto t0 = std::chrono::steady_clock::now();
        const trevask::gen::Generator generator(request.config);
        // The call has no namespace because the compiler finds it through the type of `generator`.
        // It returns after the last file is written, so no path is printed while files are still
        // being made.
        for (const std::string& path : writeDatasetFiles(generator, request.dir, request.stem))
            std::printf("%s\t%ju bytes\n", path.c_str(),
                        static_cast<std::uintmax_t>(std::filesystem::file_size(path)));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
        // The time goes to stderr, which leaves stdout with nothing but one tab-separated line per
        // file for scripts to read.
        std::fprintf(stderr, "trevask-gen: %.2f s\n", took.count());
        return 0;
    } catch (const std::exception& e) {
        // Files written before the failure stay in the folder.
        std::fprintf(stderr, "trevask-gen: %s\n", e.what());
        return 1;
    }
}
