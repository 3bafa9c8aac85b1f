/*
 * Puts the text of a NEXUS file around a matrix that has already been formatted. The head opens
 * the DATA block and ends at MATRIX, the matrix text follows, and the tail begins with the
 * semicolon that closes the matrix, so the three parts only make sense written in that order.
 * Nothing is kept between calls: the run, the options and the time are passed in, and each part
 * depends on these alone.
 */
#include "nexus/nexus_file.h"

#include <array>
#include <cstdio>

#include "nexus/nexus_names.h"

namespace trevask {

std::string localTimeText(const std::tm& time) {
    static constexpr std::array<const char*, 7> Days{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> Months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The remainder keeps the index inside the table for any value: a tm_wday of 7 gives "Sun".
    const auto day = static_cast<std::size_t>(time.tm_wday) % Days.size();
    const auto month = static_cast<std::size_t>(time.tm_mon) % Months.size();
    char text[64];
    // tm_year counts from 1900, so 124 is written as 2024.
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %4d", Days[day], Months[month], time.tm_mday,
                  time.tm_hour, time.tm_min, time.tm_sec, time.tm_year + 1900);
    return text;
}

// The head declares '-' as the GAP symbol, so it can't be the MISSING symbol too.
char missingSymbol(const StateSymbols& symbols) { return symbols.unknown == '-' ? '?' : symbols.unknown; }

// With gaps coded, the text ends at its last ']', which drops the line breaks after the gap list:
// "x ]\n\n\n" becomes "x ]". Without a bracket the result is empty. It is a view into `firstPass`,
// whose characters must outlive it.
std::string_view matrixText(std::string_view firstPass, bool codeGaps) {
    if (!codeGaps) return firstPass;
    const auto bracket = firstPass.rfind(']');
    return bracket == std::string_view::npos ? firstPass.substr(0, 0) : firstPass.substr(0, bracket + 1);
}

std::string headerComment(const std::string& version, const std::tm& time) {
    return WrittenByMark + version + " -- Time: " + localTimeText(time) + "]";
}

std::string nexusHead(const CodedRun& run, const PaupOptions& options, const std::tm& time) {
    return nexusHead(run.taxonCount, run.charCount(), options, time);
}

std::string nexusHead(std::int64_t taxonCount, std::int64_t charCount, const PaupOptions& options, const std::tm& time) {
    std::string text = "#NEXUS\n" + headerComment(options.version, time) + "\n\nBEGIN DATA;\n";
    text += "\tDIMENSIONS NTAX=" + std::to_string(taxonCount) + "  NCHAR=" + std::to_string(charCount) + ";\n";
    text += std::string("\tFORMAT MISSING=") + missingSymbol(options.symbols) +
            (options.dataType == DataType::Protein ? " DATATYPE=PROTEIN" : " DATATYPE=DNA") + " GAP=- INTERLEAVE";
    if (options.symbols.absent == '0') text += " SYMBOLS=\"0 1\"";
    text += ";\n\tOPTIONS GAPMODE=MISSING;\nMATRIX\n";
    return text;
}

std::string nexusTail(const CodedRun& run, const PaupOptions& options) {
    std::string text = "\n;\nEND;\n\n\nBEGIN SETS;\n";
    for (std::size_t k = 0; k < run.regions.size(); ++k) {
        const RegionRange& r = run.regions[k];
        const std::string region = "\tcharset region" + std::to_string(k + 1);
        text += region + "_nuc = " + std::to_string(r.nucStart) + "-" + std::to_string(r.nucEnd) + ";\n";
        if (run.codeGaps)
            text += region + "_gaps = " + std::to_string(r.gapStart) + "-" + std::to_string(r.gapEnd) + ";\n";
    }
    if (run.codeGaps) {
        text += "\tcharset gaps = ";
        // These names must match the "_gaps" charsets defined in the loop above.
        for (std::size_t k = 0; k < run.regions.size(); ++k) text += "region" + std::to_string(k + 1) + "_gaps ";
        text += ";";
    }
    text += "\nEND;\n\n\n";
    if (options.outgroupCount > 0) {
        text += "BEGIN PAUP;\n\tSet INCREASE=AUTO;\n\toutgroup ";
        // A count beyond the number of taxa takes them all.
        const auto count = std::min(static_cast<std::size_t>(options.outgroupCount), run.names.size());
        for (std::size_t i = 0; i < count; ++i) text += (i ? " " : "") + nexusName(run.names[i]);
        text += ";\nEND;\n\n\n";
    }
    return text;
}

void writeNexusFile(TextSink& out, const CodedRun& run, std::string_view firstPass, const PaupOptions& options,
                    const std::tm& time) {
    out.write(nexusHead(run, options, time));
    out.write(matrixText(firstPass, run.codeGaps));
    out.write(nexusTail(run, options));
}

}  // namespace trevask
