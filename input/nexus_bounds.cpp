#include "input/nexus_bounds.h"

#include <memory>
#include <string_view>

#include "platform/short_text.h"

namespace trevask {
namespace {

// The words that matter, lower case: a command's first word, and the block's name
// after BEGIN. Longer words are cut (no word that matters is longer).
class CommandCounter {
public:
    explicit CommandCounter(const std::string& path) : path_(path) {}

    // Takes the next bytes; the refusal once one is due.
    std::optional<std::string> feed(std::string_view bytes) {
        for (const char c : bytes) {
            if (c == '\n') ++line_;
            if (comment_ > 0) {
                comment_ += c == '[' ? 1 : c == ']' ? -1 : 0;
                continue;
            }
            if (quoted_) {
                quoted_ = c != '\'';  // a doubled quote closes and opens again: the same to us
                continue;
            }
            if (c == '[') {
                endWord();
                comment_ = 1;
            } else if (c == '\'') {
                endWord();
                quoted_ = true;
            } else if (c == ';') {
                endWord();
                words_ = 0;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '=') {
                endWord();
            } else if (word_.size() < 16) {
                word_ += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            }
            if (refusal_) return refusal_;
        }
        return refusal_;
    }
    std::optional<std::string> finish() {
        endWord();
        if (!refusal_ && characterBlocks_ > 1)
            refusal_ = "ERROR: " + shortText(path_) + " holds " + std::to_string(characterBlocks_) +
                       " character blocks; only one matrix per file can be coded: put each in a file of its own";
        return refusal_;
    }

private:
    void endWord() {
        if (word_.empty()) return;
        ++words_;
        if (words_ == 1) {
            beginning_ = word_ == "begin";
            if (word_ == "charset" && ++charsets_ > MostNexusCharsets)
                refuse("more than " + std::to_string(MostNexusCharsets) + " charsets");
        } else if (words_ == 2 && beginning_) {
            if (++blocks_ > MostNexusBlocks) refuse("more than " + std::to_string(MostNexusBlocks) + " blocks");
            if (word_ == "data" || word_ == "characters") ++characterBlocks_;
        }
        word_.clear();
    }
    void refuse(const std::string& what) {
        if (!refusal_)
            refusal_ = "ERROR: " + shortText(path_) + " holds " + what + " (the next on line " + std::to_string(line_) +
                       "), more than any dataset file holds";
    }

    const std::string& path_;
    std::string word_;
    std::size_t words_ = 0;  // of the command so far
    bool beginning_ = false;
    int comment_ = 0;
    bool quoted_ = false;
    std::size_t line_ = 1;
    std::size_t blocks_ = 0, characterBlocks_ = 0, charsets_ = 0;
    std::optional<std::string> refusal_;
};

}  // namespace

std::optional<std::string> nexusBoundsProblem(const ByteSource& read, std::uint64_t start, std::uint64_t size,
                                              const std::string& path) {
    constexpr std::size_t Block = std::size_t{1} << 20;
    const auto block = std::make_unique_for_overwrite<char[]>(Block);
    CommandCounter counter(path);
    for (std::uint64_t at = start; at < size;) {
        const Result<std::size_t> n = read(block.get(), Block, at);
        if (!n || n.value() == 0) return std::nullopt;
        if (auto refused = counter.feed(std::string_view(block.get(), n.value()))) return refused;
        at += n.value();
    }
    return counter.finish();
}

}  // namespace trevask
