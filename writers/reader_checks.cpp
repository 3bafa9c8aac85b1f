/*
 * Decides whether a dataset's names and sequences can go into the files for other programs, and
 * words the refusal when they cannot. makeReaderNames rewrites the names and sets the label width
 * that rowLabel later pads to. dnaProblem looks every byte up in a table built at compile time,
 * sharing the sequences out among threads. The checks return nullopt to accept and a complete
 * message to refuse, in which taxa and columns count from 1.
 */
#include "writers/reader_checks.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

#include "platform/parallel.h"

namespace trevask {
namespace {

bool isNameByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

constexpr std::array<bool, 256> readerDnaTable() {
    std::array<bool, 256> table{};
    for (const char c : std::string_view("ACGTURYKMSWBDHVN")) {
        table[static_cast<unsigned char>(c)] = true;
        // Enters the lower case letter too: 'C' - 'A' + 'a' is 'c'.
        table[static_cast<unsigned char>(c - 'A' + 'a')] = true;
    }
    table['?'] = table['-'] = true;
    return table;
}
constexpr std::array<bool, 256> ReaderDna = readerDnaTable();

// The byte as a message shows it: quoted when printable, else its code.
std::string shownByte(char c) {
    // Taken as unsigned, since a plain char may be negative for bytes from 0x80 up, which would
    // fail the range test and print wrongly. A blank is shown as byte 0x20, because quoted it
    // would be hard to see.
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7F) return std::string("'") + c + "'";
    char code[16];
    std::snprintf(code, sizeof code, "byte 0x%02X", byte);
    return code;
}

// The first column of `sequence` that no program reads, or npos. Adds up a whole block
// before testing it, so that the common case runs without a branch per byte.
std::size_t firstRefused(const std::string& sequence) {
    constexpr std::size_t Block = 256;
    for (std::size_t start = 0; start < sequence.size(); start += Block) {
        const std::size_t end = std::min(sequence.size(), start + Block);
        // Stays 1 only while every byte of the block is in the table; one refused byte turns it to
        // 0 for good. A sequence of 600 bytes is tested as 0-255, 256-511 and 512-599.
        unsigned read = 1;
        for (std::size_t i = start; i < end; ++i) read &= ReaderDna[static_cast<unsigned char>(sequence[i])];
        if (read) continue;
        // The block is known to hold a refused byte, so this second pass stops at the exact
        // column.
        for (std::size_t i = start; i < end; ++i)
            if (!isReaderDna(sequence[i])) return i;
    }
    return std::string::npos;
}

}  // namespace

std::string readerName(std::string_view name) {
    std::string written(name);
    for (char& c : written)
        if (!isNameByte(c)) c = '_';
    return written;
}

std::string rowLabel(const ReaderNames& names, std::size_t taxon) {
    std::string label = names.names[taxon];
    // The width is the longest written name plus 3, so the subtraction cannot wrap below zero.
    // With a longest name of 10 the width is 13, and a name of 4 gets 9 blanks.
    label.append(names.labelWidth - label.size(), ' ');
    return label;
}

std::optional<std::string> makeReaderNames(const std::vector<std::string>& names, const std::string& datasetPath,
                                           bool forMrBayes, ReaderNames& out) {
    // Starts afresh, so nothing of an earlier call stays in `out`. After a refusal it holds only
    // the taxa before the refused one, and the width lacks its 3 blanks.
    out = ReaderNames{};
    std::map<std::string, std::size_t> taken;  // written name -> its taxon
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string taxon = "taxon " + std::to_string(i + 1) + " of " + datasetPath;
        if (names[i].empty()) return "cannot write the files for other programs: " + taxon + " has an empty name";
        std::string written = readerName(names[i]);
        if (forMrBayes && written.size() > MrBayesNameLimit)
            return "cannot write the MrBayes file: the name of " + taxon + " has " + std::to_string(written.size()) +
                   " characters; MrBayes reads at most " + std::to_string(MrBayesNameLimit) + ": " + names[i];
        // emplace leaves an entry that is already there alone, so on a clash `place` still gives
        // the earlier taxon for the message. "A b" and "A-b" clash, as both become "A_b".
        const auto [place, added] = taken.emplace(written, i);
        if (!added)
            return "cannot write the files for other programs: taxa " + std::to_string(place->second + 1) + " (" +
                   names[place->second] + ") and " + std::to_string(i + 1) + " (" + names[i] + ") of " +
                   datasetPath + " would both be written as " + written;
        if (written != names[i]) out.renames.push_back(names[i] + " -> " + written);
        out.labelWidth = std::max(out.labelWidth, written.size());
        out.names.push_back(std::move(written));
    }
    // Added once, after the loop, so that even the longest name is followed by blanks that part it
    // from its data.
    out.labelWidth += 3;
    return std::nullopt;
}

bool isReaderDna(char c) { return ReaderDna[static_cast<unsigned char>(c)]; }

std::optional<std::string> dnaProblem(const std::string& datasetPath, const std::vector<std::string>& sequences,
                                      const std::vector<std::string>& names, unsigned threads) {
    // One slot per sequence, so the threads never write to the same element. The slots are read in
    // taxon order afterwards, which makes the message the same whichever thread finishes first.
    std::vector<std::size_t> refused(sequences.size(), std::string::npos);
    std::size_t bytes = 0;
    for (const std::string& sequence : sequences) bytes += sequence.size();
    // Threads pay off only for large datasets.
    const auto useful = static_cast<unsigned>(std::min<std::size_t>(bytes / (std::size_t{4} << 20) + 1, 64));
    runParallel(sequences.size(), std::min(threadCount(threads), useful), [&](std::size_t i) { refused[i] = firstRefused(sequences[i]); },
                [] {});
    for (std::size_t i = 0; i < sequences.size(); ++i) {
        if (refused[i] == std::string::npos) continue;
        // The list of names may be shorter than the sequences; the taxon is then given by number
        // alone.
        const std::string name = i < names.size() ? " (" + names[i] + ")" : "";
        return "cannot write the files for MrBayes, RAxML-NG or IQ-TREE: " + datasetPath + ", taxon " +
               std::to_string(i + 1) + name + ", column " + std::to_string(refused[i] + 1) + " holds " +
               shownByte(sequences[i][refused[i]]) +
               ", which not all of them read as DNA (they read A C G T U R Y K M S W B D H V N, ? and -)";
    }
    return std::nullopt;
}

std::optional<std::string> iqtreeBaseProblem(const std::string& base) {
    const auto bad = base.find_first_of(":;,");
    if (bad == std::string::npos) return std::nullopt;
    return "cannot write the IQ-TREE files: their name " + base + " holds '" + base[bad] +
           "', which IQ-TREE's partition file cannot name; choose an output name without ':', ';' and ','";
}

}  // namespace trevask
