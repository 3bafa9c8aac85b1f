// The blocks and charsets of a NEXUS file, counted in its bytes as they are handed to
// NCL: NCL's lists of blocks and sets take time that grows with the square of their
// number (20,000 DATA blocks took minutes), so the text stops before NCL is given more
// than any dataset holds, and the file is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "input/read_problem.h"

namespace trevask {

// More than any NEXUS file of a dataset holds.
inline constexpr std::size_t MostNexusBlocks = 1000;
inline constexpr std::size_t MostNexusCharsets = 10000;

// The commands of NEXUS text fed in order from its start. Comments and quoted words are
// read as NEXUS reads them.
class NexusBounds {
public:
    explicit NexusBounds(std::string path) : path_(std::move(path)) {}

    // Takes the next bytes; false once no more may be handed on: more than MostNexusBlocks
    // blocks or MostNexusCharsets CHARSET commands, or a second DATA or CHARACTERS block
    // (only one matrix can be coded) has begun.
    bool feed(std::string_view bytes);
    // The last `count` bytes fed (of the last feed at most) are not part of the text.
    void takeBack(std::size_t count);
    // Whether a bound is passed: no later byte changes the refusal.
    bool passed() const { return state_.refusal.has_value(); }
    // The refusal of the file `path`: a bound passed, and the line of the command past
    // it, or, once the whole text was fed (`whole`), more than one DATA or CHARACTERS block.
    std::optional<ReadProblem> refusal(bool whole);

private:
    struct State {
        std::string word;  // the word being read, lower case, cut at 16 bytes
        std::size_t words = 0;  // of the command so far
        bool beginning = false;
        int comment = 0;
        bool quoted = false;
        std::size_t line = 1;
        std::size_t blocks = 0, characterBlocks = 0, charsets = 0;
        std::optional<ReadProblem> refusal;
    };
    void endWord();
    void refuse(ReadProblem::Kind kind, std::size_t most);

    std::string path_;
    State state_;
    State before_;  // before the last feed
    std::string_view last_;  // the last feed's bytes
};

}  // namespace trevask
