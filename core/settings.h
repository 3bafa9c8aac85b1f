// The settings record of a coding run and the nominal capacities of a run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gaps/coding.h"
#include "input/dataset.h"
#include "nexus/nexus_file.h"

namespace trevask {

// The one settings record of the process. Writers assign fields; the run only reads.
struct RunSettings {
    std::string version = TREVASK_VERSION_TEXT;  // from the project's version, e.g. "v1.2"
    std::int32_t fileCount = 0;
    std::int32_t outgroupCount = 0;
    bool codeGaps = true;
    char gapChar = '-';
    std::array<char, 3> nucleotideOrGapChars{'?', 'n', 'N'};
    char absentSymbol = 'A';
    char presentSymbol = 'C';
    char unknownSymbol = '-';
    FastaNaming fastaNaming;  // how FASTA-like name lines name the taxa
    DataType dataType = DataType::Dna;  // protein: '?', 'X' and 'x' take the place of "?nN"
};

// What the floors below take from the settings.
GapClasses gapClassesOf(const RunSettings& settings);
StateSymbols stateSymbolsOf(const RunSettings& settings);
PaupOptions paupOptionsOf(const RunSettings& settings);

// How the settings window names the symbols of the data type: which stand for
// "residue or gap" (the missing symbols of the gap rules) and what all other bytes are.
struct SymbolCaptions {
    const char* missing;
    const char* other;
};
SymbolCaptions symbolCaptionsOf(DataType type);

// Why `text` cannot serve as a gap-state symbol, or nullopt when its first byte can.
// Refused: an empty text, a blank, a control character (0x00-0x1F, 0x7F), the NEXUS
// punctuation that would end a command or open a comment or a quote (; [ ] ' "), and a first
// character that UTF-8 encodes in several bytes (such as "é"), whose first byte alone
// would be a broken character. A single byte above 0x7F on its own is accepted.
std::optional<std::string> symbolProblem(std::string_view text);

}  // namespace trevask
