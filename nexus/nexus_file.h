// The layout of the complete PAUP file around the matrix of dataset blocks.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "gaps/coding.h"
#include "gaps/coded_run.h"
#include "platform/text_sink.h"

namespace trevask {

// What the PAUP file takes from the settings.
struct PaupOptions {
    std::string version;  // written into the header comment
    StateSymbols symbols;
    std::int32_t outgroupCount = 0;  // a PAUP block names this many leading taxa when above 0
    unsigned threads = 1;            // for formatting long gap lists; 0: one per core
    DataType dataType = DataType::Dna;  // the FORMAT line's DATATYPE
};

// "Mon Mar 01 09:05:07 2010": weekday, month, zero-padded day, time, year; 24 characters.
std::string localTimeText(const std::tm& time);

// The start of the header comment: the mark by which a run knows the files it wrote.
inline constexpr const char* WrittenByMark = "[File written by program Trevask ";

// "[File written by program Trevask v1.2 -- Time: ...]": the file's second line, which the
// files for other programs repeat.
std::string headerComment(const std::string& version, const std::tm& time);

// MISSING= symbol of the FORMAT line: '?' for an unknown symbol '-', else the unknown symbol.
char missingSymbol(const StateSymbols& symbols);

// The matrix text: with gaps coded, `firstPass` up to and including its last ']'.
std::string_view matrixText(std::string_view firstPass, bool codeGaps);

// The text before the matrix: header comment, DATA block head, "MATRIX".
std::string nexusHead(const CodedRun& run, const PaupOptions& options, const std::tm& time);
// The same for a matrix of `taxonCount` taxa and `charCount` characters.
std::string nexusHead(std::int64_t taxonCount, std::int64_t charCount, const PaupOptions& options, const std::tm& time);
// The text after the matrix: the end of the DATA block, the SETS block and the PAUP block.
std::string nexusTail(const CodedRun& run, const PaupOptions& options);

// Writes the complete file: header, DATA block around `firstPass` (cut as matrixText
// says), SETS block and, for an outgroup, the PAUP block.
void writeNexusFile(TextSink& out, const CodedRun& run, std::string_view firstPass, const PaupOptions& options,
                    const std::tm& time);

}  // namespace trevask
