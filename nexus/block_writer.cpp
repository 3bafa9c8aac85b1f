#include "nexus/block_writer.h"

#include <algorithm>
#include <array>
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

void writeLabel(TextSink& out, std::string& label, const std::string& name, std::size_t nameWidth) {
    label.assign(name);
    label.append(nameWidth - std::min(nameWidth, name.size()) + 3, ' ');
    out.write(label);
}

void writeRows(TextSink& out, const CodedRun& run, const std::vector<std::string>& rows) {
    std::string label;
    for (std::size_t i = 0; i < static_cast<std::size_t>(run.taxonCount); ++i) {
        writeLabel(out, label, run.names[i], run.nameWidth);
        out.write(rows[i]);
        out.write("\n");
    }
}

// The gap-state rows with the symbols in place of the states.
void writeStateRows(TextSink& out, const CodedRun& run, const GapMatrix& matrix, const StateSymbols& symbols) {
    std::array<char, 256> symbolOf{};
    for (int c = 0; c < 256; ++c) symbolOf[static_cast<std::size_t>(c)] = symbols.of(static_cast<char>(c));
    std::string label, row;
    for (std::size_t i = 0; i < static_cast<std::size_t>(run.taxonCount); ++i) {
        writeLabel(out, label, run.names[i], run.nameWidth);
        const std::string& states = matrix.rows[i];
        row.resize(states.size());
        for (std::size_t k = 0; k < states.size(); ++k) row[k] = symbolOf[static_cast<unsigned char>(states[k])];
        row += '\n';
        out.write(row);
    }
}

void writeGapList(TextSink& out, const CodedRun& run, const std::vector<GapRecord>& gaps) {
    out.write("\n[GAPLIST: * = gap uninformative]\n");
    out.write("[   no.    base pos.  #occ   first occurrence]\n");
    std::string lines;
    for (std::size_t k = 0; k < gaps.size(); ++k) {
        const GapRecord& gap = gaps[k];
        lines += gapListLine(gap, static_cast<std::int64_t>(k) + 1, run.names[static_cast<std::size_t>(gap.firstTaxon)]);
        if (lines.size() >= (std::size_t{1} << 16)) {
            out.write(lines);
            lines.clear();
        }
    }
    out.write(lines);
}

}  // namespace

std::string gapListLine(const GapRecord& gap, std::int64_t number, const std::string& firstTaxonName) {
    std::string line = "[ ";
    appendField(line, number, 4);
    line += ": ";
    appendField(line, gap.start + 1, 5);
    line += " - ";
    appendField(line, gap.end + 1, 4);
    line += ' ';
    appendField(line, gap.count, 5);
    line += gap.informative ? "   " : "*  ";
    line += firstTaxonName;
    line += " ]\n";
    return line;
}

void writeDatasetBlock(TextSink& out, const CodedRun& run, const DatasetCoding& coding, const StateSymbols& symbols) {
    out.write("[Datafile: ");
    out.write(coding.dataset.path);
    out.write("]\n");
    writeRows(out, run, coding.dataset.sequences);
    out.write("\n\n");
    if (!run.codeGaps) return;

    const std::string legend = std::string("[GAPMATRIX: absent='") + symbols.absent + "'  present='" +
                               symbols.present + "'  unknown='" + symbols.unknown + "']\n";
    out.write(legend);
    writeStateRows(out, run, coding.matrix, symbols);
    writeGapList(out, run, coding.gaps);
    out.write("\n\n");
}

}  // namespace trevask
