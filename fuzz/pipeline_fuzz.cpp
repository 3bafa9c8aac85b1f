// Fuzz target: the whole coding path in memory. The input holds one or more
// datasets separated by Ctrl-Z (where the reader stops anyway); its last byte picks
// the settings. Every dataset is read, scanned and written as the run does, and the
// assembled file is checked against the counts and ranges it must state.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "fuzz/checks.h"
#include "gaps/gap_scan.h"
#include "input/dataset.h"
#include "nexus/block_writer.h"
#include "nexus/nexus_file.h"
#include "nexus/text_sink.h"

namespace {

using namespace trevask;

RunSettings settingsFor(unsigned char selector) {
    RunSettings s;
    static constexpr char Symbols[][3] = {{'C', 'A', '-'}, {'1', '0', '?'}, {'X', 'X', '-'}, {'C', 'A', 'A'},
                                          {'C', 'A', 'C'}, {'C', 'A', 'N'}, {'\xb5', '\xe6', '\xbf'}, {'C', 'A', '-'}};
    const auto& symbols = Symbols[selector % 8];
    s.presentSymbol = symbols[0];
    s.absentSymbol = symbols[1];
    s.unknownSymbol = symbols[2];
    s.codeGaps = (selector & 0x08) == 0;
    s.outgroupCount = (selector >> 4) % 4;
    return s;
}

std::vector<std::string_view> splitDatasets(std::string_view input) {
    std::vector<std::string_view> parts;
    for (std::size_t from = 0; parts.size() < 6;) {
        const std::size_t cut = input.find('\x1A', from);
        parts.push_back(input.substr(from, cut == std::string_view::npos ? std::string_view::npos : cut - from));
        if (cut == std::string_view::npos) break;
        from = cut + 1;
    }
    return parts;
}

bool equalLengths(const Dataset& dataset) {
    for (const auto& sequence : dataset.sequences)
        if (static_cast<std::int64_t>(sequence.size()) != dataset.length) return false;
    return true;
}

// The scan must agree with the slow reference and give the same result on several threads.
GapScanResult scanChecked(const Dataset& dataset, const std::vector<std::string>& names, const RunSettings& settings) {
    GapScanResult scan = scanGaps(dataset, names, settings, ScanOptions{1, {}});
    fuzz::checkScan(dataset, names, settings, scan);
    if (dataset.length * dataset.taxonCount <= 20000)
        FUZZ_CHECK(fuzz::sameScan(scan, fuzz::referenceScan(dataset, names, settings)));
    if (dataset.length >= 16) FUZZ_CHECK(fuzz::sameScan(scan, scanGaps(dataset, names, settings, ScanOptions{3, {}})));
    return scan;
}

struct FirstPass {
    StringSink blocks;
    NexusSummary summary;
    std::vector<std::int64_t> lengths, gapCounts;
};

// Codes the datasets in order until one would make the run stop; false when the
// first one already does.
bool codeAll(std::string_view input, const RunSettings& settings, FirstPass& pass) {
    std::size_t nameWidth = 0;
    for (std::string_view bytes : splitDatasets(input)) {
        const std::size_t j = pass.lengths.size();
        Dataset dataset = parseDataset(bytes, "dataset" + std::to_string(j + 1) + ".fas");
        fuzz::checkDataset(dataset, bytes);
        if (j == 0) {
            pass.summary.names = dataset.names;
            nameWidth = longestNameLength(dataset.names);
            if (settings.outgroupCount > dataset.taxonCount) return false;
        } else if (dataset.taxonCount != pass.summary.taxonCount) {
            break;
        }
        const GapScanResult scan = scanChecked(dataset, pass.summary.names, settings);
        if (!equalLengths(dataset)) break;
        writeDatasetBlock(pass.blocks, dataset, pass.summary.names, nameWidth, settings,
                          settings.codeGaps ? &scan : nullptr);
        const auto gaps = settings.codeGaps ? static_cast<std::int64_t>(scan.gaps.size()) : 0;
        pass.summary.taxonCount = dataset.taxonCount;
        pass.lengths.push_back(dataset.length);
        pass.gapCounts.push_back(gaps);
        recordRegionRange(pass.summary.regions, j, dataset.length, gaps);
    }
    return !pass.lengths.empty();
}

void expectContains(const std::string& text, const std::string& part) { FUZZ_CHECK(text.find(part) != std::string::npos); }

// What the file must say about the datasets, computed here from the counts alone.
void checkFile(const std::string& file, const FirstPass& pass, const RunSettings& settings) {
    std::int64_t column = 0;
    std::string sets;
    for (std::size_t k = 0; k < pass.lengths.size(); ++k) {
        const std::string region = "\tcharset region" + std::to_string(k + 1);
        sets += region + "_nuc = " + std::to_string(column + 1) + "-" + std::to_string(column + pass.lengths[k]) + ";\n";
        column += pass.lengths[k];
        if (settings.codeGaps)
            sets += region + "_gaps = " + std::to_string(column + 1) + "-" + std::to_string(column + pass.gapCounts[k]) + ";\n";
        column += pass.gapCounts[k];
    }
    const std::string& blocks = pass.blocks.text();
    const std::string matrix = settings.codeGaps ? blocks.substr(0, blocks.rfind(']') + 1) : blocks;
    FUZZ_CHECK(file.rfind("#NEXUS\n[File written by program Trevask ", 0) == 0);
    expectContains(file, "\tDIMENSIONS NTAX=" + std::to_string(pass.summary.taxonCount) + "  NCHAR=" +
                             std::to_string(column) + ";\n");
    expectContains(file, "\nMATRIX\n" + matrix + "\n;\nEND;\n\n\nBEGIN SETS;\n" + sets);
    FUZZ_CHECK(file.size() >= 7 && file.compare(file.size() - 7, 7, "END;\n\n\n") == 0);
    if (settings.outgroupCount > 0) expectContains(file, "\n\toutgroup " + pass.summary.names.front());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const RunSettings settings = settingsFor(static_cast<unsigned char>(input.back()));
    FirstPass pass;
    if (!codeAll(input, settings, pass)) return 0;
    pass.summary.charCount = 0;
    for (std::size_t k = 0; k < pass.lengths.size(); ++k) pass.summary.charCount += pass.lengths[k] + pass.gapCounts[k];
    StringSink file;
    writeNexusFile(file, pass.summary, pass.blocks.text(), settings, std::tm{});
    checkFile(file.text(), pass, settings);
    return 0;
}
