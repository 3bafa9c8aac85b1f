// Text helpers shared by the format detection and the readers' checks; internal to input/.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trevask::formattext {

inline constexpr char CtrlZ = '\x1A';
inline constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'; }

inline bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
           });
}

// The blank-separated words of a line; a CR counts as a blank.
inline std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> found;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (isSpace(line[at]) || line[at] == '\r')) ++at;
        const std::size_t start = at;
        while (at < line.size() && !isSpace(line[at]) && line[at] != '\r') ++at;
        if (at > start) found.push_back(line.substr(start, at - start));
    }
    return found;
}

// Whether the text holds `word` in any case.
inline bool containsNoCase(std::string_view text, std::string_view word) {
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at)
        if (startsWithNoCase(text.substr(at), word)) return true;
    return false;
}

// The title line of a Clustal file as aligners write it: "CLUSTAL W (1.83) ...",
// "CLUSTAL O(1.2.4) ...", "CLUSTAL format alignment by MAFFT ...", "CLUSTAL FORMAT for
// T-COFFEE ...", or a title of the aligner's own over the same layout: "MUSCLE (3.8)
// multiple sequence alignment", "PROBCONS version 1.12 multiple sequence alignment",
// "MSAPROBS version 0.9.7 multiple sequence alignment", "Kalign (2.0) alignment in ClustalW
// format".
inline bool isClustalTitle(std::string_view line) {
    const auto w = words(line);
    if (w.empty()) return false;
    for (const std::string_view aligner : {"MUSCLE", "PROBCONS", "MSAPROBS"})
        if (w.front().size() == aligner.size() && startsWithNoCase(w.front(), aligner)) return true;
    return startsWithNoCase(w.front(), "CLUSTAL") || (startsWithNoCase(w.front(), "Kalign") && containsNoCase(line, "Clustal"));
}

// NEXUS text in upper case, with comments (which nest) and quoted words blanked out,
// each byte in its place: an NTAX= or a '\' in a comment or a name is none.
inline std::string nexusCommands(std::string_view head) {
    std::string text;
    text.reserve(head.size());
    int depth = 0;
    bool quoted = false;
    for (const char c : head) {
        if (!quoted && c == '[') ++depth;
        const bool inComment = depth > 0;
        if (!quoted && c == ']' && depth > 0) --depth;
        if (!inComment && c == '\'') quoted = !quoted;
        text += inComment || quoted ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

inline bool isWholeNumber(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The two whole numbers of a PHYLIP header line, when it is one.
inline std::optional<std::pair<std::uint64_t, std::uint64_t>> phylipHeader(std::string_view line) {
    const auto w = words(line);
    if (w.size() != 2 || !isWholeNumber(w[0]) || !isWholeNumber(w[1]) || w[0].size() > 12 || w[1].size() > 12)
        return std::nullopt;
    return std::pair{std::stoull(std::string(w[0])), std::stoull(std::string(w[1]))};
}

}  // namespace trevask::formattext
