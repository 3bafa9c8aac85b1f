#include "platform/short_text.h"

namespace trevask {

namespace {

thread_local bool quoteWhole = false;

}  // namespace

WholeQuotedTexts::WholeQuotedTexts() : before_(quoteWhole) { quoteWhole = true; }

WholeQuotedTexts::~WholeQuotedTexts() { quoteWhole = before_; }

std::string shortText(std::string_view text) {
    if (quoteWhole || text.size() <= QuotedTextLimit) return std::string(text);
    constexpr std::size_t Kept = QuotedTextLimit - 20;
    std::size_t cut = Kept;
    // Back off over continuation bytes, at most a whole character's worth.
    for (std::size_t back = 0; back < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back) --cut;
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut = Kept;  // not UTF-8: cut anywhere
    return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace trevask
