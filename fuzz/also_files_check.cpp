/*
 * Rebuilds, from the datasets themselves, the text that the files for other programs should hold,
 * and compares it with what is on disk. checkAlsoFiles drives it: it parses the datasets again,
 * decides whether the run had to refuse, and otherwise passes the rows made by rowsOf to
 * checkFiles. The Rows value carries the shared facts, namely the padded labels, the joined DNA
 * and gap columns, and their totals. checkFiles returns how many files the chosen kinds call for,
 * and that number must equal the number found on disk, so both a missing and a surplus file fail.
 */
#include "fuzz/also_files_check.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "fuzz/checks.h"
#include "gaps/gap_scan.h"
#include "input/format.h"
#include "platform/file_digest.h"
#include "platform/file_io.h"
#include "writers/also_files.h"

namespace trevask::fuzz {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, so a missing file fails the comparison made
// with it.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool startsWith(std::string_view text, std::string_view lead) { return text.substr(0, lead.size()) == lead; }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool isAsciiAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// A name as the programs are given it: what is not a letter, a digit, '_' or '.' is '_'.
std::string writtenName(std::string name) {
    for (char& c : name)
        if (!isAsciiAlnum(c) && c != '_' && c != '.') c = '_';
    return name;
}

std::string asciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// 'X' is not in the set, so a dataset holding it counts as refused here even though the reference
// reader in checks.cpp takes it for DNA.
bool readByAllPrograms(char c) { return contains("ACGTURYKMSWBDHVNacgturykmswbdhvn?-", std::string_view(&c, 1)); }

// Whether some chosen program cannot be given the coded datasets: a name that is empty,
// too long for MrBayes or alike another once written (letter case aside), an empty
// dataset, or a character outside the DNA all of them read.
bool refusedForPrograms(const std::vector<Dataset>& coded, const std::vector<std::string>& names,
                        const AlsoWrite& also) {
    if (!also.anyDna() || coded.empty()) return false;
    std::set<std::string> seen;
    for (const std::string& name : names) {
        const std::string written = writtenName(name);
        if (name.empty() || (also.mrbayes && written.size() > 99)) return true;
        // Names are compared as written and in lower case: "a b" and "A_B" both become "a_b", so
        // the second insert fails and the run must refuse.
        if (!seen.insert(asciiLower(written)).second) return true;
    }
    for (const Dataset& dataset : coded) {
        if (dataset.taxonCount == 0 || dataset.length == 0) return true;
        for (const std::string& sequence : dataset.sequences)
            for (const char c : sequence)
                if (!readByAllPrograms(c)) return true;
    }
    return false;
}

// What the programs' files hold, built from the datasets: per taxon its label, its DNA
// of every dataset and its gap states of every dataset as 1, 0 and ?.
struct Rows {
    std::vector<std::string> labels;
    std::vector<std::string> dna;
    std::vector<std::string> gaps;
    std::vector<std::string> pages;  // the MrBayes file's pages, DNA then gaps
    // Total DNA columns (n) and gap columns (m) over all datasets.
    std::int64_t n = 0, m = 0;
    // Set once a gap cell is '0'; checkFiles expects IQ-TREE's gap file only then.
    bool anyAbsent = false;
};

// The gap states of `dataset`, one row per taxon, as the run codes them.
std::vector<std::string> gapStates(const Dataset& dataset, const RunSettings& settings) {
    // Without gap coding each taxon keeps an empty string, which rowsOf takes as a dataset with no
    // gap columns.
    std::vector<std::string> rows(static_cast<std::size_t>(dataset.taxonCount));
    if (!settings.codeGaps) return rows;
    const GapScanResult scan = scanGaps(dataset, ScanOptions{gapClassesOf(settings), stateSymbolsOf(settings), 1, {}});
    for (std::size_t i = 0; i < rows.size() && i < scan.matrix.rows.size(); ++i)
        for (const char state : scan.matrix.rows[i])
            rows[i] += state == PresentState ? '1' : state == AbsentState ? '0' : '?';
    return rows;
}

std::string range(std::int64_t first, std::int64_t last) { return std::to_string(first) + "-" + std::to_string(last); }

// Labels and sequences are both indexed by taxon, so each dataset needs a sequence for every name,
// in the order of `names`.
Rows rowsOf(const std::vector<Dataset>& coded, const std::vector<std::string>& names, const RunSettings& settings) {
    Rows rows;
    std::size_t width = 0;
    for (const std::string& name : names) width = std::max(width, writtenName(name).size());
    for (const std::string& name : names) {
        const std::string written = writtenName(name);
        // Pads each label to the longest name plus three blanks: beside a name of five characters,
        // "ab" gets six blanks and every row starts in column nine.
        rows.labels.push_back(written + std::string(width + 3 - written.size(), ' '));
    }
    rows.dna.resize(names.size());
    rows.gaps.resize(names.size());
    std::vector<std::vector<std::string>> states;
    for (std::size_t k = 0; k < coded.size(); ++k) {
        std::string page = (k ? "\n[region" : "[region") + std::to_string(k + 1) + " DNA " +
                           range(rows.n + 1, rows.n + coded[k].length) + "]\n";
        for (std::size_t i = 0; i < names.size(); ++i) {
            rows.dna[i] += coded[k].sequences[i];
            page += rows.labels[i] + coded[k].sequences[i] + "\n";
        }
        rows.pages.push_back(page);
        rows.n += coded[k].length;
        states.push_back(gapStates(coded[k], settings));
    }
    // Gap columns are numbered after all the DNA, so this pass needs the final n. With lengths 10
    // and 5 and gap counts 2 and 1, the DNA pages say 1-10 and 11-15 and the gap pages 16-17 and
    // 18-18.
    for (std::size_t k = 0; k < coded.size(); ++k) {
        const auto count = static_cast<std::int64_t>(states[k].empty() ? 0 : states[k].front().size());
        // A dataset without gaps gets no page, but later pages keep their dataset's number, so
        // region numbers may skip.
        if (count == 0) continue;
        const std::int64_t first = rows.n + rows.m + 1;
        std::string page = "\n[region" + std::to_string(k + 1) + " gaps " + range(first, first + count - 1) + "]\n";
        for (std::size_t i = 0; i < names.size(); ++i) {
            rows.gaps[i] += states[k][i];
            page += rows.labels[i] + states[k][i] + "\n";
            rows.anyAbsent = rows.anyAbsent || contains(states[k][i], "0");
        }
        rows.pages.push_back(page);
        rows.m += count;
    }
    return rows;
}

// The header's column count follows the same two flags as the rows, so one function serves the
// joined file and the DNA-only and gaps-only ones.
std::string phylip(const Rows& rows, bool dna, bool gaps) {
    const std::int64_t chars = (dna ? rows.n : 0) + (gaps ? rows.m : 0);
    std::string text = std::to_string(rows.labels.size()) + " " + std::to_string(chars) + "\n";
    for (std::size_t i = 0; i < rows.labels.size(); ++i)
        text += rows.labels[i] + (dna ? rows.dna[i] : "") + (gaps ? rows.gaps[i] : "") + "\n";
    return text;
}

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The files of a run that ended well; returns how many there must be.
// The line of the run's list for the file at `path`: its hash, size and name.
std::string listLine(const std::string& path) {
    Result<FileDescriptor> file = openForReading(path);
    FUZZ_CHECK(file.ok());
    const Result<FileDigest> digest = digestOf(file->get(), 1);
    FUZZ_CHECK(digest.ok());
    // Sixteen hexadecimal digits, zero-padded, and the terminating null.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(digest->hash));
    return std::string(hash) + "  " + std::to_string(digest->size) + "  " + fs::path(path).filename().string() + "\n";
}

// Each chosen kind adds the files it must leave to the count, and the list is counted too once any
// other file is expected.
std::size_t checkFiles(const Rows& rows, const std::string& file, const AlsoWrite& also, const std::string& output,
                       std::size_t datasets) {
    const std::string stem = alsoStem(output);
    std::size_t files = 0;
    if (also.mrbayes) {
        const std::string mb = read(stem + ".mb.nex");
        // "#NEXUS\n" is seven characters, so the substring is the second line of the PAUP file
        // with its line feed; the MrBayes file must open with the same two lines.
        FUZZ_CHECK(startsWith(mb, "#NEXUS\n" + file.substr(7, file.find('\n', 7) + 1 - 7)));
        FUZZ_CHECK(contains(mb, "\tDIMENSIONS NTAX=" + std::to_string(rows.labels.size()) +
                                    " NCHAR=" + std::to_string(rows.n + rows.m) + ";\n"));
        std::string matrix = "\nMATRIX\n";
        for (const std::string& page : rows.pages) matrix += page;
        FUZZ_CHECK(contains(mb, matrix + ";\nEND;\n"));
        ++files;
    }
    if (also.raxmlNg) {
        FUZZ_CHECK(read(stem + ".phy") == phylip(rows, true, true));
        // One line for each dataset and one more when there are gap columns: three datasets with
        // gaps give four lines.
        FUZZ_CHECK(lineCount(read(stem + ".raxml.part")) == datasets + (rows.m > 0));
        files += 2;
    }
    if (also.iqtree) {
        FUZZ_CHECK(read(stem + ".dna.phy") == phylip(rows, true, false));
        // Gap columns without a single '0' are left out for IQ-TREE: neither the gap file nor its
        // charset may then appear.
        const bool withGaps = rows.m > 0 && rows.anyAbsent;
        FUZZ_CHECK(fs::exists(stem + ".bin.phy") == withGaps);
        if (withGaps) FUZZ_CHECK(read(stem + ".bin.phy") == phylip(rows, false, true));
        FUZZ_CHECK(contains(read(stem + ".iqtree.nex"), "\tcharset gaps = ") == withGaps);
        files += 2 + withGaps;
    }
    if (also.table) {
        const std::string table = read(stem + ".gaps.tsv");
        FUZZ_CHECK(startsWith(table, "region\tdataset\tgap\t"));
        // A heading line, then one line for each gap column of all datasets together.
        FUZZ_CHECK(lineCount(table) == static_cast<std::size_t>(rows.m) + 1);
        ++files;
    }
    if (files > 0) {
        // The list names every other file of the run, the output last, as written.
        const std::string list = read(stem + ".files");
        std::size_t listed = 0;
        for (const std::string& path : alsoPaths(output, also)) {
            // listLine aborts on a file it cannot open, so paths that were not written are skipped
            // first, as is the list itself.
            if (path == stem + ".files" || !fs::exists(path)) continue;
            FUZZ_CHECK(contains(list, listLine(path)));
            ++listed;
        }
        FUZZ_CHECK(list.ends_with(listLine(output)));
        FUZZ_CHECK(lineCount(list) == 3 + listed + 1);
        ++files;
    }
    return files;
}

}  // namespace

// A size of 20 gives kinds 5, so the first and third fields are set; 60 gives 15 and 64 gives 0,
// and both ask for all four.
AlsoWrite alsoFor(std::size_t size) {
    if (size % 4 != 0) return {};
    const std::size_t kinds = (size / 4) % 16;
    if (kinds == 0) return AlsoWrite{true, true, true, true};
    return AlsoWrite{(kinds & 1) != 0, (kinds & 2) != 0, (kinds & 4) != 0, (kinds & 8) != 0};
}

// Returns 0 after a refusal, else the number of extra files plus one for the output itself.
std::size_t checkAlsoFiles(const FirstPass& pass, const std::string& file, const RunSettings& settings,
                             const std::vector<std::string_view>& datasets, const std::vector<std::string>& paths,
                             const AlsoWrite& also, const fs::path& output, const RunOutcome& outcome) {
    std::vector<Dataset> coded;
    for (std::size_t j = 0; j < pass.run.datasets.size(); ++j) {
        Result<InputFile, ReadFailure> parsed = parseInput(datasets[j], paths[j], InputFormat::Detect);
        FUZZ_CHECK(parsed.ok());
        coded.push_back(std::move(parsed->dataset));
    }
    std::size_t left = 0;
    for (const std::string& path : alsoPaths(output.string(), also)) left += fs::exists(path);
    // This case goes before the pass's own refusal: when the datasets coded so far already hold
    // something a program cannot read, the run must report that, even if the pass stopped at a
    // later dataset.
    if (refusedForPrograms(coded, pass.run.names, also)) {
        FUZZ_CHECK(!outcome.ok());
        FUZZ_CHECK(startsWith(outcome.message, "cannot write the files for ") ||
                   startsWith(outcome.message, "cannot write the MrBayes file: "));
    } else if (pass.refusal) {
        FUZZ_CHECK(!outcome.ok());
        FUZZ_CHECK(outcome.message == pass.refusal->message && outcome.subject == pass.refusal->subject);
    } else {
        FUZZ_CHECK(outcome.ok() && read(output) == file);
        FUZZ_CHECK(left == checkFiles(rowsOf(coded, pass.run.names, settings), file, also, output.string(),
                                      coded.size()));
        return 1 + left;
    }
    // Both kinds of refusal end here: a refused run may leave neither the output nor a file beside
    // it.
    FUZZ_CHECK(left == 0 && !fs::exists(output));
    return 0;
}

}  // namespace trevask::fuzz
