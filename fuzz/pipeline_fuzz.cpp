// Fuzz target: the whole coding path in memory. Every dataset of the input is read,
// coded and written by the run's own coder and PAUP writer, and the file assembled from the datasets
// coded before any refusal is checked against the counts and ranges it must state.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace trevask::fuzz;
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const trevask::RunSettings settings = settingsFor(static_cast<unsigned char>(input.back()));
    const std::vector<std::string_view> datasets = splitDatasets(input);
    std::vector<std::string> paths;
    for (std::size_t j = 0; j < datasets.size(); ++j) paths.push_back("dataset" + std::to_string(j + 1) + ".fas");
    const FirstPass pass = codeAll(datasets, paths, settings);
    if (pass.run.datasets.empty()) return 0;
    checkFile(assemble(pass, settings), pass, settings);
    return 0;
}
