#include "bench/variants.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "bench/random.h"

namespace trevask::bench {
namespace {

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeWhole(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Bases become residues, one letter each, so that the gaps and their neighbours stay;
// N and n, DNA's unknown base, become X and x, the unknown residue.
std::array<char, 256> residueTable() {
    std::array<char, 256> table{};
    for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = static_cast<char>(c);
    const std::string from = "ACGTRYKMSWBDHVNacgtrykmswbdhvn";
    const std::string to = "LKEPMSWRDQFIHVXlkepmswrdqfihvx";
    for (std::size_t i = 0; i < from.size(); ++i) table[static_cast<unsigned char>(from[i])] = to[i];
    return table;
}

std::string asProtein(const std::string& text) {
    static const std::array<char, 256> table = residueTable();
    std::string out = text;
    bool name = false, lineStart = true;
    for (char& c : out) {
        if (lineStart) name = c == '>';
        lineStart = c == '\n';
        if (!name) c = table[static_cast<unsigned char>(c)];
    }
    return out;
}

// A file's records, each a name line and the lines after it, with whether the locus
// lacks that taxon (a third of them, chosen from `seed`).
struct Record {
    std::string name;  // the name line
    std::string lines;  // the sequence lines
    bool lacking = false;
};

std::vector<Record> recordsOf(const std::string& text, std::uint64_t seed) {
    gen::Random random(seed);
    std::vector<Record> records;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + at, end - at);
        if (line.front() == '>') records.push_back({std::string(line), {}, random.below(3) == 0});
        else if (!records.empty()) records.back().lines.append(line);
        at = end;
    }
    return records;
}

// ByName: the records of the taxa a locus has. Padded: every taxon of the union (the
// first locus's, then each later one's new taxa, as --match-names orders them) in that
// order, a row of '?' for each one the locus lacks, as a user pads the files by hand.
void withoutTaxa(Variant variant, const std::vector<std::string>& paths, std::uint64_t seed) {
    std::vector<std::string> order;
    std::vector<std::string> blank;  // per taxon of `order`: the lines of a '?' row
    if (variant == Variant::Padded) {
        for (std::size_t k = 0; k < paths.size(); ++k)
            for (const Record& r : recordsOf(readWhole(paths[k]), gen::deriveSeed(seed, k)))
                if (!r.lacking && std::find(order.begin(), order.end(), r.name) == order.end()) order.push_back(r.name);
    }
    for (std::size_t k = 0; k < paths.size(); ++k) {
        const std::vector<Record> records = recordsOf(readWhole(paths[k]), gen::deriveSeed(seed, k));
        std::string out;
        if (variant == Variant::ByName) {
            for (const Record& r : records)
                if (!r.lacking) out += r.name + r.lines;
        } else {
            std::string unknown = records.front().lines;
            for (char& c : unknown) c = c == '\n' || c == '\r' ? c : '?';
            for (const std::string& name : order) {
                const auto r = std::find_if(records.begin(), records.end(), [&](const Record& x) { return x.name == name; });
                out += name + (r != records.end() && !r->lacking ? r->lines : unknown);
            }
        }
        writeWhole(paths[k], out);
    }
}

}  // namespace

const char* variantName(Variant variant) {
    switch (variant) {
        case Variant::Protein: return "protein";
        case Variant::Padded: return "padded";
        case Variant::ByName: return "by name";
        case Variant::None: break;
    }
    return "";
}

void applyVariant(Variant variant, const std::vector<std::string>& paths, std::uint64_t seed) {
    if (variant == Variant::None) return;
    if (variant != Variant::Protein) return withoutTaxa(variant, paths, seed);
    for (const std::string& path : paths) writeWhole(path, asProtein(readWhole(path)));
}

}  // namespace trevask::bench
