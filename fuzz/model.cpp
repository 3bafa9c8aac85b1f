/*
 * Turns a fuzz input into settings and datasets, codes them in memory, and states what the
 * resulting PAUP file must contain. codeAll takes each dataset through parsing, the scan checks,
 * the coder and the block writer, and stops at the first refusal. The FirstPass it returns holds
 * the run, the written blocks and any refusal; assemble makes the file's text from it and
 * checkFile tests that text against column numbers counted afresh.
 */
#include "fuzz/model.h"

#include <ctime>

#include "core/coder.h"
#include "fuzz/checks.h"
#include "gaps/gap_scan.h"
#include "input/dataset.h"
#include "input/format.h"
#include "nexus/nexus_file.h"
#include "nexus/nexus_names.h"
#include "writers/paup_file.h"

namespace trevask::fuzz {
namespace {

// The reference knows DNA's classes: protein data, where '?', 'X' and 'x' stand as '?',
// 'N' and 'n' do in DNA and 'N' and 'n' are residues, are coded as DNA so written.
Dataset withDnaClasses(const Dataset& dataset) {
    Dataset dna = dataset;
    for (std::string& s : dna.sequences)
        for (char& c : s) c = c == 'X' ? 'N' : c == 'x' ? 'n' : c == 'N' ? 'A' : c == 'n' ? 'a' : c;
    return dna;
}

// The scan must agree with the slow reference and give the same result on several
// threads, also on datasets that the run refuses.
void checkScanOf(const Dataset& dataset, const RunSettings& settings) {
    const StateSymbols symbols = stateSymbolsOf(settings);
    const GapScanResult scan = scanGaps(dataset, ScanOptions{gapClassesOf(settings), symbols, 1, {}});
    checkScan(dataset, symbols, scan);
    // The reference goes through all taxa again for each gap it finds, so it is used only on
    // datasets of up to 20000 cells.
    if (dataset.length * dataset.taxonCount <= 20000)
        FUZZ_CHECK(sameScan(scan, referenceScan(settings.dataType == DataType::Protein ? withDnaClasses(dataset) : dataset,
                                                symbols)));
    if (dataset.length >= 16)
        FUZZ_CHECK(sameScan(scan, scanGaps(dataset, ScanOptions{gapClassesOf(settings), symbols, 3, {}, 1, 1})));
}

void expectContains(const std::string& text, const std::string& part) { FUZZ_CHECK(text.find(part) != std::string::npos); }

}  // namespace

// Bits 0 to 2 pick the symbols, bit 3 turns gap coding off, bits 4 and 5 give the outgroup count,
// and bits 6 and 7 together select protein. 0xD9 thus means symbols 1, 0 and ?, no gap coding, one
// outgroup taxon and protein data.
RunSettings settingsFor(unsigned char selector) {
    RunSettings s;
    // Some rows use one symbol for two states, which changes which gaps count as informative.
    static constexpr char Symbols[][3] = {{'C', 'A', '-'}, {'1', '0', '?'}, {'X', 'X', '-'}, {'C', 'A', 'A'},
                                          {'C', 'A', 'C'}, {'C', 'A', 'N'}, {'\xb5', '\xe6', '\xbf'}, {'C', 'A', '-'}};
    const auto& symbols = Symbols[selector % 8];
    s.presentSymbol = symbols[0];
    s.absentSymbol = symbols[1];
    s.unknownSymbol = symbols[2];
    s.codeGaps = (selector & 0x08) == 0;
    s.outgroupCount = (selector >> 4) % 4;
    if ((selector & 0xC0) == 0xC0) s.dataType = DataType::Protein;
    return s;
}

// The parts are views into `input` and live only as long as its bytes. Empty input gives one empty
// part, a closing Ctrl-Z adds an empty one, and anything after the sixth part is ignored.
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
    Coder coder(settings, 1);
    PaupBlocks writer(pass.blocks, paupOptionsOf(settings));
    for (std::size_t j = 0; j < datasets.size(); ++j) {
        // Read as the run reads files: by the format the content shows.
        FastaNaming naming;
        naming.dataType = settings.dataType;
        Result<InputFile, ReadFailure> read =
            parseInput(datasets[j], paths[j], InputFormat::Detect, naming, true, settings.dataType);
        if (!read) {
            pass.refusal = cannotReadDataset(paths[j], j, read.error());
            break;
        }
        Dataset dataset = std::move(read->dataset);
        const InputFormat format = detectFormat(datasets[j]);
        // The reference parse reads name lines as DNA datasets' are read.
        if ((format == InputFormat::Fasta || format == InputFormat::Detect) && settings.dataType == DataType::Dna)
            checkDataset(dataset, datasets[j]);
        // Must come before coder.add, which takes the dataset by move.
        checkScanOf(dataset, settings);
        Result<DatasetCoding, Refusal> coding = coder.add(
            std::move(dataset), [&](const CodedRun& run, const Dataset& taken) { (void)writer.addSequences(run, taken); });
        if (!coding) {
            pass.refusal = coding.error();
            break;
        }
        if (settings.codeGaps)
            checkScan(coding->dataset, stateSymbolsOf(settings), GapScanResult{coding->gaps, coding->matrix});
        FUZZ_CHECK(writer.addDataset(coder.run(), coding.value()).ok());
    }
    // Taken after a refusal as well, since checkAlsoFiles works from the datasets the run holds by
    // then.
    pass.run = coder.run();
    return pass;
}

std::string assemble(const FirstPass& pass, const RunSettings& settings) {
    StringSink file;
    // A zeroed time keeps the text independent of the clock, so it can be compared byte for byte
    // with a run's output.
    writeNexusFile(file, pass.run, pass.blocks.text(), paupOptionsOf(settings), std::tm{});
    return file.text();
}

void checkFile(const std::string& file, const FirstPass& pass, const RunSettings& settings) {
    std::int64_t column = 0;
    std::string sets;
    const auto& datasets = pass.run.datasets;
    for (std::size_t k = 0; k < datasets.size(); ++k) {
        const std::string region = "\tcharset region" + std::to_string(k + 1);
        // Here each dataset's gaps directly follow its own DNA. Lengths 10 and 5 with gap counts 2
        // and 1 give 1-10, 11-12, 13-17 and 18-18. With coding on and no gaps, the gaps line is
        // still expected, ending one below its start, as in 11-10.
        sets += region + "_nuc = " + std::to_string(column + 1) + "-" + std::to_string(column + datasets[k].length) + ";\n";
        column += datasets[k].length;
        if (settings.codeGaps)
            sets += region + "_gaps = " + std::to_string(column + 1) + "-" + std::to_string(column + datasets[k].gapCount) + ";\n";
        column += datasets[k].gapCount;
    }
    const std::string& blocks = pass.blocks.text();
    // With gap coding on, the blocks are cut just after their last ']'; what follows it is not
    // part of the expected matrix.
    const std::string matrix = settings.codeGaps ? blocks.substr(0, blocks.rfind(']') + 1) : blocks;
    FUZZ_CHECK(file.rfind("#NEXUS\n[File written by program Trevask ", 0) == 0);
    expectContains(file, "\tDIMENSIONS NTAX=" + std::to_string(pass.run.taxonCount) + "  NCHAR=" +
                             std::to_string(column) + ";\n");
    expectContains(file, "\nMATRIX\n" + matrix + "\n;\nEND;\n\n\nBEGIN SETS;\n" + sets);
    FUZZ_CHECK(file.size() >= 7 && file.compare(file.size() - 7, 7, "END;\n\n\n") == 0);
    // Needs at least one taxon in the run, and looks only for the first outgroup name, whatever
    // the count.
    if (settings.outgroupCount > 0) expectContains(file, "\n\toutgroup " + nexusName(pass.run.names.front()));
}

}  // namespace trevask::fuzz
