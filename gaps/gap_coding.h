// Coding every taxon for the gaps of one range of columns.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gaps/coding.h"
#include "gaps/scan_classes.h"
#include "input/dataset.h"

namespace trevask::scanning {

// The informativeness test from a gap's state counts: it counts the cells whose symbol
// is the absent symbol and those whose symbol is the present one, so a state counts on
// the side whose symbol it shares.
class Counting {
public:
    explicit Counting(const StateSymbols& s) {
        const std::array<char, 3> symbolOf{s.absent, s.present, s.unknown};  // indexed by State
        for (std::size_t i = 0; i < 3; ++i) {
            asAbsent_[i] = symbolOf[i] == s.absent;
            asPresent_[i] = symbolOf[i] == s.present;
        }
    }
    bool informative(const std::array<std::int64_t, 3>& cells) const {
        std::int64_t absent = 0, present = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            absent += asAbsent_[i] ? cells[i] : 0;
            present += asPresent_[i] ? cells[i] : 0;
        }
        return absent >= 2 && present >= 2;
    }

private:
    std::array<bool, 3> asAbsent_{}, asPresent_{};
};

// Codes every taxon for the `n` gaps that start in [from, to), writing their cells from
// column `offset` of the rows, and sets each gap's count and informative flag. Throws
// only std::bad_alloc.
void codeGaps(const Dataset& dataset, std::int64_t from, std::int64_t to, GapRecord* gaps, std::size_t n,
              std::vector<std::string>& rows, std::size_t offset, const Classes& classes, const Counting& counting);

}  // namespace trevask::scanning
