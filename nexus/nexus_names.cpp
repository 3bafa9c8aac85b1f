/*
 * Turns names and free text into forms that a NEXUS reader takes as one token or one comment.
 * Whether to quote is decided in needsNexusQuotes alone, which both the length count and the
 * writer ask, so a buffer sized by the first fits what the second writes. The functions share no
 * state.
 */
#include "nexus/nexus_names.h"

#include <algorithm>
#include <cstring>

namespace trevask {
namespace {

constexpr std::string_view Punctuation = "()[]{}/\\,;:=*'\"`+-<>";

bool isLineBreak(char c) { return c >= '\t' && c <= '\r'; }

bool splitsName(char c) { return c == ' ' || isLineBreak(c) || Punctuation.find(c) != std::string_view::npos; }

// Brackets that nest as NEXUS comments do: inside a comment they open and close their
// own, so the comment around them still ends where it should.
bool bracketsNest(std::string_view text) {
    int depth = 0;
    for (const char c : text) {
        depth += c == '[' ? 1 : c == ']' ? -1 : 0;
        // A ']' before its '[' fails at once: in "]a[" the count is back at 0 by the end, yet the
        // first ']' would close the comment around it.
        if (depth < 0) return false;
    }
    return depth == 0;
}

}  // namespace

bool needsNexusQuotes(std::string_view name) { return std::any_of(name.begin(), name.end(), splitsName); }

std::size_t nexusNameLength(std::string_view name) {
    if (!needsNexusQuotes(name)) return name.size();
    // Two quotes around the name and one more for each inner quote: it's has 4 characters and
    // becomes 'it''s' with 7.
    return name.size() + 2 + static_cast<std::size_t>(std::count(name.begin(), name.end(), '\''));
}

char* putNexusName(char* at, std::string_view name) {
    if (!needsNexusQuotes(name)) {
        std::memcpy(at, name.data(), name.size());
        return at + name.size();
    }
    *at++ = '\'';
    for (const char c : name) {
        if (c == '\'') *at++ = '\'';
        *at++ = c;
    }
    *at++ = '\'';
    return at;
}

std::string nexusName(std::string_view name) {
    std::string text(nexusNameLength(name), '\0');
    putNexusName(text.data(), name);
    return text;
}

std::string oneLineName(std::string name) {
    std::replace_if(name.begin(), name.end(), isLineBreak, '_');
    return name;
}

std::string commentText(std::string_view text) {
    std::string safe(text);
    const bool nest = bracketsNest(text);
    for (char& c : safe) {
        if (c == '[' && !nest) c = '(';
        if (c == ']' && !nest) c = ')';
        if (isLineBreak(c)) c = '_';
    }
    return safe;
}

}  // namespace trevask
