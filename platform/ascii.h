// Letters as NEXUS readers and the programs that read our files compare names: ASCII
// letters of either case are one letter, whatever the locale.
#pragma once

namespace trevask {

inline char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace trevask
