// Fuzz target: the coding run itself, on files. The datasets of the input are written
// to files and coded by CodingRun both ways, in place and replacing on success; the
// outcome must be the one that the in-memory model of the run gives: the same file
// byte for byte when it ends well, the same refusal and the documented output when
// it does not. A quarter of the inputs also get the files for other programs.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/coding_run.h"
#include "fuzz/checks.h"
#include "fuzz/model.h"
#include "fuzz/also_files_check.h"

namespace {

namespace fs = std::filesystem;
using namespace trevask;

// One folder for the whole fuzzing process, emptied before every input and removed
// at exit. Its name is kept in plain storage, which outlives every destructor.
char workName[4096];

const fs::path& workFolder() {
    static const fs::path folder = [] {
        const std::string pattern = (fs::temp_directory_path() / "trevask-fuzz-XXXXXX").string();
        FUZZ_CHECK(pattern.size() < sizeof workName);
        pattern.copy(workName, pattern.size());
        FUZZ_CHECK(::mkdtemp(workName) != nullptr);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(workName, ignored);
        });
        return fs::path(workName);
    }();
    return folder;
}

void write(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

RunOutcome runWay(const RunSettings& settings, const std::vector<std::string>& paths, const fs::path& output,
                  bool replaceOnSuccess, AlsoWrite also = {}) {
    RunOptions options;
    options.clock = [] { return std::tm{}; };
    options.threads = 1;
    options.replaceOnSuccess = replaceOnSuccess;
    options.also = also;
    return CodingRun(settings, options).run(paths, output.string());
}

void checkWay(const fuzz::FirstPass& pass, const std::string& file, const RunOutcome& outcome,
              const fs::path& output, bool replaceOnSuccess) {
    if (!pass.refusal) {
        FUZZ_CHECK(outcome.ok());
        FUZZ_CHECK(read(output) == file);
        return;
    }
    FUZZ_CHECK(!outcome.ok());
    FUZZ_CHECK(outcome.message == pass.refusal->message && outcome.subject == pass.refusal->subject);
    // In place the output keeps the blocks written before the stop; the other way
    // leaves no output at all, since there was none before.
    if (replaceOnSuccess) FUZZ_CHECK(!fs::exists(output));
    else FUZZ_CHECK(read(output) == pass.blocks.text());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const RunSettings settings = fuzz::settingsFor(static_cast<unsigned char>(input.back()));
    const fs::path& folder = workFolder();
    fs::remove_all(folder);
    fs::create_directory(folder);
    const std::vector<std::string_view> datasets = fuzz::splitDatasets(input);
    std::vector<std::string> paths;
    for (std::size_t j = 0; j < datasets.size(); ++j) {
        paths.push_back((folder / ("dataset" + std::to_string(j + 1) + ".fas")).string());
        write(paths.back(), datasets[j]);
    }
    const fuzz::FirstPass pass = fuzz::codeAll(datasets, paths, settings);
    const std::string file = pass.refusal ? std::string() : fuzz::assemble(pass, settings);
    for (const bool replace : {false, true}) {
        const fs::path output = folder / (replace ? "replaced.nex" : "in-place.nex");
        checkWay(pass, file, runWay(settings, paths, output, replace), output, replace);
    }
    // The files for other programs on a quarter of the inputs: a third run, and up to
    // seven more files, cost more than the rest of the input.
    std::size_t also = 0;
    // Their model is of DNA files (the protein forms have golden files of their own).
    if (const AlsoWrite chosen = fuzz::alsoFor(size); chosen.any() && settings.dataType == DataType::Dna) {
        const fs::path output = folder / "also.nex";
        also = fuzz::checkAlsoFiles(pass, file, settings, datasets, paths, chosen, output,
                                      runWay(settings, paths, output, true, chosen));
    }
    // Nothing but the datasets, the in-place output and what ended well may be left.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++entries;
    FUZZ_CHECK(entries == datasets.size() + 1 + !pass.refusal + also);
    return 0;
}
