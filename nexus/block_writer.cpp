#include "nexus/block_writer.h"

#include <charconv>

namespace trevask {
namespace {

// Appends `value` in decimal, right-aligned with blanks in a field of at least `width`.
void appendField(std::string& out, std::int64_t value, std::size_t width) {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    const auto length = static_cast<std::size_t>(end - digits);
    if (length < width) out.append(width - length, ' ');
    out.append(digits, length);
}

void writeRows(TextSink& out, const std::vector<std::string>& names, std::size_t nameWidth,
               const std::vector<std::string>& rows, std::size_t taxonCount) {
    std::string label;
    for (std::size_t i = 0; i < taxonCount; ++i) {
        const std::string& name = names[i];
        label.assign(name);
        label.append(nameWidth - std::min(nameWidth, name.size()) + 3, ' ');
        out.write(label);
        out.write(rows[i]);
        out.write("\n");
    }
}

void writeGapList(TextSink& out, const std::vector<GapRecord>& gaps) {
    out.write("\n[GAPLIST: * = gap uninformative]\n");
    out.write("[   no.    base pos.  #occ   first occurrence]\n");
    std::string lines;
    for (const GapRecord& gap : gaps) {
        lines += gapListLine(gap);
        if (lines.size() >= (std::size_t{1} << 16)) {
            out.write(lines);
            lines.clear();
        }
    }
    out.write(lines);
}

}  // namespace

std::string gapListLine(const GapRecord& gap) {
    std::string line = "[ ";
    appendField(line, gap.number, 4);
    line += ": ";
    appendField(line, gap.start + 1, 5);
    line += " - ";
    appendField(line, gap.end + 1, 4);
    line += ' ';
    appendField(line, gap.count, 5);
    line += gap.informative ? "   " : "*  ";
    line += gap.firstTaxon;
    line += " ]\n";
    return line;
}

void writeDatasetBlock(TextSink& out, const Dataset& dataset, const std::vector<std::string>& names,
                       std::size_t nameWidth, const RunSettings& settings, const GapScanResult* scan) {
    const auto taxa = static_cast<std::size_t>(dataset.taxonCount);
    out.write("[Datafile: ");
    out.write(dataset.path);
    out.write("]\n");
    writeRows(out, names, nameWidth, dataset.sequences, taxa);
    out.write("\n\n");
    if (!settings.codeGaps || scan == nullptr) return;

    const std::string legend = std::string("[GAPMATRIX: absent='") + settings.absentSymbol + "'  present='" +
                               settings.presentSymbol + "'  unknown='" + settings.unknownSymbol + "']\n";
    out.write(legend);
    writeRows(out, names, nameWidth, scan->matrix.rows, taxa);
    writeGapList(out, scan->gaps);
    out.write("\n\n");
}

}  // namespace trevask
