#include "fuzz/model.h"

#include <ctime>

#include "fuzz/checks.h"
#include "gaps/gap_scan.h"
#include "input/dataset.h"
#include "nexus/block_writer.h"

namespace trevask::fuzz {
namespace {

bool equalLengths(const Dataset& dataset) {
    for (const auto& sequence : dataset.sequences)
        if (static_cast<std::int64_t>(sequence.size()) != dataset.length) return false;
    return true;
}

// The scan must agree with the slow reference and give the same result on several threads.
GapScanResult scanChecked(const Dataset& dataset, const std::vector<std::string>& names, const RunSettings& settings) {
    GapScanResult scan = scanGaps(dataset, names, settings, ScanOptions{1, {}});
    checkScan(dataset, names, settings, scan);
    if (dataset.length * dataset.taxonCount <= 20000) FUZZ_CHECK(sameScan(scan, referenceScan(dataset, names, settings)));
    if (dataset.length >= 16) FUZZ_CHECK(sameScan(scan, scanGaps(dataset, names, settings, ScanOptions{3, {}})));
    return scan;
}

void expectContains(const std::string& text, const std::string& part) { FUZZ_CHECK(text.find(part) != std::string::npos); }

// Whether the run stops at dataset j; remembers the first dataset's names.
Stop refusal(std::size_t j, const Dataset& dataset, const RunSettings& settings, FirstPass& pass) {
    if (j == 0) {
        pass.summary.names = dataset.names;
        if (settings.outgroupCount > dataset.taxonCount) return Stop::Outgroup;
    } else if (dataset.taxonCount != pass.summary.taxonCount) {
        return Stop::TaxaVary;
    }
    return equalLengths(dataset) ? Stop::None : Stop::UnequalLengths;
}

}  // namespace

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

FirstPass codeAll(const std::vector<std::string_view>& datasets, const std::vector<std::string>& paths,
                  const RunSettings& settings) {
    FirstPass pass;
    std::size_t nameWidth = 0;
    for (std::size_t j = 0; j < datasets.size(); ++j) {
        const Dataset dataset = parseDataset(datasets[j], paths[j]);
        checkDataset(dataset, datasets[j]);
        if (j == 0) nameWidth = longestNameLength(dataset.names);
        // The scan must be safe even on datasets that the run refuses; it labels the
        // gaps with the first dataset's names, of which it needs one per taxon.
        const bool labelled = j > 0 && dataset.taxonCount == pass.summary.taxonCount;
        const GapScanResult scan = scanChecked(dataset, labelled ? pass.summary.names : dataset.names, settings);
        pass.stop = refusal(j, dataset, settings, pass);
        if (pass.stop != Stop::None) break;
        writeDatasetBlock(pass.blocks, dataset, pass.summary.names, nameWidth, settings,
                          settings.codeGaps ? &scan : nullptr);
        const auto gaps = settings.codeGaps ? static_cast<std::int64_t>(scan.gaps.size()) : 0;
        pass.summary.taxonCount = dataset.taxonCount;
        pass.lengths.push_back(dataset.length);
        pass.gapCounts.push_back(gaps);
        recordRegionRange(pass.summary.regions, j, dataset.length, gaps);
    }
    return pass;
}

std::string assemble(FirstPass& pass, const RunSettings& settings) {
    pass.summary.charCount = 0;
    for (std::size_t k = 0; k < pass.lengths.size(); ++k) pass.summary.charCount += pass.lengths[k] + pass.gapCounts[k];
    StringSink file;
    writeNexusFile(file, pass.summary, pass.blocks.text(), settings, std::tm{});
    return file.text();
}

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

}  // namespace trevask::fuzz
