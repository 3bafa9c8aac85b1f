/*
 * Converts a whole text to a 32-bit integer, or throws with the original text in the message.
 */
#include "kit/convert.h"

#include <charconv>
#include <string>

namespace kit {

namespace {

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::int32_t strToInt(std::string_view text) {
    std::string_view digits = trimBlanks(text);
    // from_chars takes '-' but not '+'.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first foreign character, so "12x" gives 12 and is refused only by
    // the end check. "2147483648" is refused through error, as out of range.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

}  // namespace kit
