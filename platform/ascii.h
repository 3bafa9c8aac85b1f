// ASCII text whatever the locale: letters as NEXUS readers and the programs that read our
// files compare names (either case is one letter), and decimal digits for the writers.
#pragma once

#include <array>
#include <cstddef>

namespace trevask {

inline char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "00" to "99": the writers put numbers two digits at a time.
inline constexpr std::array<char, 200> DigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

}  // namespace trevask
