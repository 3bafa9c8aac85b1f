// The letter each byte of a sequence stands for, one table for every reader, so that an
// alignment reads alike whatever its format: a reader decides only which bytes its
// format takes as cells and what the file's own symbols (gap, missing, match) mean.
#pragma once

#include <array>
#include <string_view>

namespace trevask {

namespace letters_detail {

constexpr std::array<char, 256> makeDnaLetters() {
    std::array<char, 256> cells{};
    for (const char c : std::string_view("ACGTURYSWKMBDHVNX")) {
        cells[static_cast<unsigned char>(c)] = c;
        cells[static_cast<unsigned char>(c - 'A' + 'a')] = c;
    }
    cells[static_cast<unsigned char>('-')] = '-';
    cells[static_cast<unsigned char>('?')] = '?';
    return cells;
}

constexpr std::array<char, 256> makeResidueLetters() {
    std::array<char, 256> cells{};
    for (char c = 'A'; c <= 'Z'; ++c) {
        cells[static_cast<unsigned char>(c)] = c;
        cells[static_cast<unsigned char>(c - 'A' + 'a')] = c;
    }
    cells[static_cast<unsigned char>('-')] = '-';
    cells[static_cast<unsigned char>('?')] = '?';
    return cells;
}

}  // namespace letters_detail

// DNA and RNA: the IUPAC nucleotide letters, U and X, either case, as upper case (X, the
// unknown base of some aligners, stays X: it is no N, which the gap coding reads as
// "nucleotide or gap"); '-' and '?' as they are; '\0' for a byte that is no letter.
inline constexpr std::array<char, 256> DnaLetters = letters_detail::makeDnaLetters();

// Amino acids: every letter, either case, as upper case; '-' and '?'.
inline constexpr std::array<char, 256> ResidueLetters = letters_detail::makeResidueLetters();

inline char dnaLetter(char c) { return DnaLetters[static_cast<unsigned char>(c)]; }

// Whether no cell that a reader's table gives is a letter that no DNA holds (E F I J L
// O P Q Z, either case): the rows made through it need no search for one.
template <class Cells>
bool givesDnaLettersOnly(const Cells& cells) {
    constexpr std::string_view NonDna = "EFIJLOPQZefijlopqz";
    for (const char cell : cells)
        if (cell != '\0' && NonDna.find(cell) != std::string_view::npos) return false;
    return true;
}

// The IUPAC letter whose bases a DNA letter stands for: N for X, T for U, the letter
// itself otherwise.
constexpr char iupacBasesOf(char letter) { return letter == 'X' ? 'N' : letter == 'U' ? 'T' : letter; }

}  // namespace trevask
