// Names and paths quoted in messages, kept short enough to read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trevask {

// Texts up to this many bytes are quoted whole.
inline constexpr std::size_t QuotedTextLimit = 120;

// `text` when it is at most QuotedTextLimit bytes; else its first bytes, cut before a
// UTF-8 character that would be broken, then "..." and its full length in bytes.
// While a WholeQuotedTexts lives on the calling thread, `text` as it is.
std::string shortText(std::string_view text);

// `text` with every word of it (bytes between blanks, tabs and line ends) that is longer
// than QuotedTextLimit shortened as shortText() does: for a text made from a file's words
// by code that quotes them whole (NCL's messages, a reader's), however long they are.
std::string shortWords(std::string_view text);

// For a front end whose window shows a message whole, wrapped or scrolled: while it
// lives, shortText on this thread quotes every text whole. Scopes nest.
class WholeQuotedTexts {
public:
    WholeQuotedTexts();
    ~WholeQuotedTexts();
    WholeQuotedTexts(const WholeQuotedTexts&) = delete;
    WholeQuotedTexts& operator=(const WholeQuotedTexts&) = delete;

private:
    bool before_;
};

}  // namespace trevask
