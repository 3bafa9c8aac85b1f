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
std::string shortText(std::string_view text);

}  // namespace trevask
