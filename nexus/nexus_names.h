// Names and texts as they go into a NEXUS file: a name that NEXUS would split or stop at
// is quoted, and text inside a comment cannot end it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trevask {

// Whether NEXUS reads the name as more than one word or stops inside it: it holds white
// space or NEXUS punctuation ( ) [ ] { } / \ , ; : = * ' " ` + - < >. (An empty name,
// which the run refuses, is written as it is.)
bool needsNexusQuotes(std::string_view name);

// The name as a NEXUS token: as it is, or in single quotes with each inner quote doubled.
std::string nexusName(std::string_view name);
std::size_t nexusNameLength(std::string_view name);
// Writes nexusName(name) at `at`, which has room for it, and returns its end.
char* putNexusName(char* at, std::string_view name);

// The name with each tab, line feed, carriage return, vertical tab and form feed made
// '_': a name stays on its line of every file and in its field of a table.
std::string oneLineName(std::string name);

// Text for inside a one-line comment: line breaks made '_', and '[' and ']' made '(' and
// ')' unless they pair off as nested comments (which end where they should).
std::string commentText(std::string_view text);

}  // namespace trevask
