#include "input/nexus_bounds.h"

namespace trevask {

// The words that matter, lower case: a command's first word, and the block's name
// after BEGIN. Longer words are cut (no word that matters is longer).
bool NexusBounds::feed(std::string_view bytes) {
    before_ = state_;
    last_ = bytes;
    State& s = state_;
    for (const char c : bytes) {
        if (c == '\n') ++s.line;
        if (s.comment > 0) {
            s.comment += c == '[' ? 1 : c == ']' ? -1 : 0;
            continue;
        }
        if (s.quoted) {
            s.quoted = c != '\'';  // a doubled quote closes and opens again: the same to us
            continue;
        }
        if (c == '[') {
            endWord();
            s.comment = 1;
        } else if (c == '\'') {
            endWord();
            s.quoted = true;
        } else if (c == ';') {
            endWord();
            s.words = 0;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '=') {
            endWord();
        } else if (s.word.size() < 16) {
            s.word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        if (s.refusal) return false;
    }
    return s.characterBlocks < 2;
}

// The state before the last feed, and the part of it that stays.
void NexusBounds::takeBack(std::size_t count) {
    const std::string_view kept = last_.substr(0, last_.size() - std::min(count, last_.size()));
    state_ = before_;
    feed(kept);
}

std::optional<ReadProblem> NexusBounds::refusal(bool whole) {
    if (!state_.refusal && whole) {
        endWord();
        if (!state_.refusal && state_.characterBlocks > 1)
            state_.refusal = ReadProblem{ReadProblem::Kind::SeveralMatrices, path_, 0, {},
                                         {static_cast<std::int64_t>(state_.characterBlocks)}};
    }
    return state_.refusal;
}

void NexusBounds::endWord() {
    State& s = state_;
    if (s.word.empty()) return;
    ++s.words;
    if (s.words == 1) {
        s.beginning = s.word == "begin";
        if (s.word == "charset" && ++s.charsets > MostNexusCharsets)
            refuse(ReadProblem::Kind::TooManyCharsets, MostNexusCharsets);
    } else if (s.words == 2 && s.beginning) {
        if (++s.blocks > MostNexusBlocks) refuse(ReadProblem::Kind::TooManyBlocks, MostNexusBlocks);
        if (s.word == "data" || s.word == "characters") ++s.characterBlocks;
    }
    s.word.clear();
}

void NexusBounds::refuse(ReadProblem::Kind kind, std::size_t most) {
    if (!state_.refusal)
        state_.refusal = ReadProblem{kind, path_, static_cast<std::int64_t>(state_.line), {},
                                     {static_cast<std::int64_t>(most)}};
}

}  // namespace trevask
