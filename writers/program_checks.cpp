/*
 * Checks what is about to be written against what the phylogeny programs can read, and prepares
 * the taxon labels. makePortableNames() rewrites the names and sets the label width, which
 * rowLabel() then relies on, so it must have succeeded before rows are written. dnaProblem() looks
 * up each sequence byte in a table built at compile time, one for DNA and one for protein. The
 * checks return the first problem found, or nothing when there is none.
 */
#include "writers/program_checks.h"

#include <algorithm>
#include <array>
#include <map>

#include "platform/ascii.h"
#include "platform/parallel.h"

namespace trevask {
namespace {

// Compares ASCII ranges directly, so the answer does not depend on the locale.
bool isNameByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

constexpr std::array<bool, 256> portableDnaTable() {
    std::array<bool, 256> table{};
    for (const char c : std::string_view("ACGTURYKMSWBDHVN")) {
        table[static_cast<unsigned char>(c)] = true;
        table[static_cast<unsigned char>(c - 'A' + 'a')] = true;
    }
    table['?'] = table['-'] = true;
    return table;
}
constexpr std::array<bool, 256> PortableDna = portableDnaTable();

// Of the letters, B, J, O, U and Z are refused, and so is '*' for a stop.
constexpr std::array<bool, 256> portableResidueTable() {
    std::array<bool, 256> table{};
    for (const char c : std::string_view("ACDEFGHIKLMNPQRSTVWYX")) {
        table[static_cast<unsigned char>(c)] = true;
        table[static_cast<unsigned char>(c - 'A' + 'a')] = true;
    }
    table['?'] = table['-'] = true;
    return table;
}
constexpr std::array<bool, 256> PortableResidue = portableResidueTable();

// The first column of `sequence` that no program reads, or npos. Adds up a whole block
// before testing it, so that the common case runs without a branch per byte.
std::size_t firstRefused(const std::string& sequence, const std::array<bool, 256>& readable) {
    constexpr std::size_t Block = 256;
    for (std::size_t start = 0; start < sequence.size(); start += Block) {
        const std::size_t end = std::min(sequence.size(), start + Block);
        // Stays 1 only while each byte is readable. The second loop runs just for a block that
        // failed, to find the exact column.
        unsigned read = 1;
        for (std::size_t i = start; i < end; ++i) read &= readable[static_cast<unsigned char>(sequence[i])];
        if (read) continue;
        for (std::size_t i = start; i < end; ++i)
            if (!readable[static_cast<unsigned char>(sequence[i])]) return i;
    }
    return std::string::npos;
}

}  // namespace

// Works byte by byte and keeps the length: a UTF-8 letter of two bytes becomes two underscores.
// Different names can therefore come out alike, which makePortableNames() checks for.
std::string portableName(std::string_view name) {
    std::string written(name);
    for (char& c : written)
        if (!isNameByte(c)) c = '_';
    return written;
}

// Needs the final labelWidth, which exceeds the longest name by 3. Were it smaller than a name,
// the unsigned subtraction would wrap round to a huge count.
std::string rowLabel(const PortableNames& names, std::size_t taxon) {
    std::string label = names.names[taxon];
    label.append(names.labelWidth - label.size(), ' ');
    return label;
}

// Stops at the first bad name, leaving `out` with only the names before it and no finished width,
// so it must not be used then. "A b" and "a_B" are written as "A_b" and "a_B", share the key "a_b"
// and are reported as alike.
std::optional<WriteProblem> makePortableNames(const std::vector<std::string>& names, const std::string& datasetPath,
                                             bool forMrBayes, PortableNames& out) {
    using Kind = WriteProblem::Kind;
    out = PortableNames{};
    // MrBayes, NCL and DendroPy take names that differ in letter case alone for one.
    std::map<std::string, std::size_t> taken;  // written name in lower case -> its taxon
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty()) return WriteProblem{Kind::EmptyName, datasetPath, i, 0, 0, 0, {}};
        std::string written = portableName(names[i]);
        if (forMrBayes && written.size() > MrBayesNameLimit)
            return WriteProblem{Kind::NameTooLong, datasetPath, i, 0, 0, 0, written};
        std::string key = written;
        for (char& c : key) c = asciiLower(c);
        const auto [place, added] = taken.emplace(std::move(key), i);
        if (!added) return WriteProblem{Kind::NamesAlike, datasetPath, i, place->second, 0, 0, written};
        if (written != names[i]) out.renames.push_back(names[i] + " -> " + written);
        out.labelWidth = std::max(out.labelWidth, written.size());
        out.names.push_back(std::move(written));
    }
    out.labelWidth += 3;
    return std::nullopt;
}

bool isPortableDna(char c) { return PortableDna[static_cast<unsigned char>(c)]; }
bool isPortableResidue(char c) { return PortableResidue[static_cast<unsigned char>(c)]; }

std::optional<WriteProblem> dnaProblem(const std::string& datasetPath, const std::vector<std::string>& sequences,
                                        unsigned threads, DataType type) {
    const std::array<bool, 256>& table = type == DataType::Protein ? PortableResidue : PortableDna;
    const auto kind = type == DataType::Protein ? WriteProblem::Kind::RefusedResidue : WriteProblem::Kind::RefusedDna;
    std::vector<std::size_t> refused(sequences.size(), std::string::npos);
    std::size_t bytes = 0;
    for (const std::string& sequence : sequences) bytes += sequence.size();
    // Threads pay off only for large datasets.
    const auto useful = static_cast<unsigned>(std::min<std::size_t>(bytes / (std::size_t{4} << 20) + 1, 64));
    // One thread is allowed per started 4 MiB, up to 64: 10 MiB gives at most 3. Each task writes
    // only its own slot of `refused`, so no lock is needed.
    runParallel(sequences.size(), std::min(threadCount(threads), useful),
                [&](std::size_t i) { refused[i] = firstRefused(sequences[i], table); }, [] {});
    // Searching in taxon order afterwards makes the reported problem the same whatever the number
    // of threads.
    for (std::size_t i = 0; i < sequences.size(); ++i)
        if (refused[i] != std::string::npos)
            return WriteProblem{kind, datasetPath, i, 0, refused[i], sequences[i][refused[i]], {}};
    return std::nullopt;
}

// The base name goes unquoted into the sets block, where ':' ends the file name, ',' separates
// items and ';' ends the command.
std::optional<WriteProblem> iqtreeBaseProblem(const std::string& base) {
    const auto bad = base.find_first_of(":;,");
    if (bad == std::string::npos) return std::nullopt;
    return WriteProblem{WriteProblem::Kind::IqtreeName, base, 0, 0, bad, base[bad], {}};
}

}  // namespace trevask
