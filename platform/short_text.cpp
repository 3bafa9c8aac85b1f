/*
 * Cuts long quoted texts for messages. A per-thread flag, set and put back by the scope object,
 * makes shortText return its text whole; shortWords cuts through shortText, so the flag governs it
 * too.
 */
#include "platform/short_text.h"

#include <algorithm>

namespace trevask {

namespace {

thread_local bool quoteWhole = false;

}  // namespace

WholeQuotedTexts::WholeQuotedTexts() : before_(quoteWhole) { quoteWhole = true; }

WholeQuotedTexts::~WholeQuotedTexts() { quoteWhole = before_; }

std::string shortText(std::string_view text) {
    if (quoteWhole || text.size() <= QuotedTextLimit) return std::string(text);
    // The ending takes 12 bytes besides the digits of the length, so with 100 bytes kept the
    // result stays within 120 for lengths of up to eight digits.
    constexpr std::size_t Kept = QuotedTextLimit - 20;
    std::size_t cut = Kept;
    // Back off over continuation bytes, at most a whole character's worth.
    for (std::size_t back = 0; back < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back) --cut;
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut = Kept;  // not UTF-8: cut anywhere
    return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string shortWords(std::string_view text) {
    if (text.size() <= QuotedTextLimit) return std::string(text);
    std::string shortened;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find_first_of(" \t\n", at), text.size());
        shortened += shortText(text.substr(at, end - at));
        if (end < text.size()) shortened += text[end];
        // Past the last word this is beyond the size, which ends the loop.
        at = end + 1;
    }
    return shortened;
}

}  // namespace trevask
