/*
 * Derives from the one settings record the smaller values that a run's gap coding and PAUP output
 * take, and vets text offered as a gap-state symbol. The conversions keep no state, so a later
 * change to the settings shows only when they are called again. The symbol check stands apart from
 * them: its caller must run it before storing a byte, since the conversions copy symbols
 * unchecked.
 */
#include "core/settings.h"

namespace trevask {
namespace {

// The length of the UTF-8 sequence that starts `text`, or 1 when it starts none.
std::size_t utf8Length(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text.front());
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 1;
    // This comes before the loop so that text[i] stays in range. A lone 0xE9 asks for three bytes,
    // has one, and so counts as a single byte.
    if (length == 1 || text.size() < length) return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
    return length;
}

}  // namespace

// In protein data the unknown residue X takes the place of DNA's N, and N is asparagine.
GapClasses gapClassesOf(const RunSettings& settings) {
    // Protein passes over nucleotideOrGapChars, so changing that field has no effect here.
    if (settings.dataType == DataType::Protein) return {settings.gapChar, {'?', 'X', 'x'}};
    return {settings.gapChar, settings.nucleotideOrGapChars};
}

StateSymbols stateSymbolsOf(const RunSettings& settings) {
    // Present goes before absent, the reverse of their order in RunSettings.
    return {settings.presentSymbol, settings.absentSymbol, settings.unknownSymbol};
}

PaupOptions paupOptionsOf(const RunSettings& settings) {
    PaupOptions options{settings.version, stateSymbolsOf(settings), settings.outgroupCount};
    options.dataType = settings.dataType;
    return options;
}

std::optional<std::string> symbolProblem(std::string_view text) {
    if (text.empty()) return std::string("a gap-state symbol must not be empty");
    // Where char is signed, 0xE9 would be negative and fall under the control character test
    // without this cast.
    const auto c = static_cast<unsigned char>(text.front());
    if (c == ' ') return std::string("a gap-state symbol must not be a blank");
    if (c < 0x20 || c == 0x7F) return std::string("a gap-state symbol must not be a control character");
    if (std::string_view(";[]'\"").find(static_cast<char>(c)) != std::string_view::npos)
        return "a gap-state symbol must not be " + std::string(1, static_cast<char>(c)) +
               ", which ends or quotes text in a NEXUS file";
    if (std::string_view("(){}").find(static_cast<char>(c)) != std::string_view::npos)
        return "a gap-state symbol must not be " + std::string(1, static_cast<char>(c)) +
               ", which opens or closes a set of states in a NEXUS matrix";
    // Only the first character counts: "AB" passes on its 'A', while "é" (0xC3 0xA9) has length 2
    // and is quoted whole.
    if (const std::size_t length = utf8Length(text); length > 1)
        return "a gap-state symbol must be a one-byte character, not '" + std::string(text.substr(0, length)) + "'";
    return std::nullopt;
}

// These texts are fixed and must be kept in step with gapClassesOf and the default symbols.
SymbolCaptions symbolCaptionsOf(DataType type) {
    if (type == DataType::Protein)
        return {"'?', 'X' and 'x' are interpreted as 'residue or gap'", "All other characters are interpreted as 'residue'"};
    return {"'?', 'N' and 'n' are interpreted as 'nucleotide or gap'",
            "All other characters are interpreted as 'nucleotide'"};
}

}  // namespace trevask
