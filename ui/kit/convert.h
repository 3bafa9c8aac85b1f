// Text to integer as the settings window needs it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace kit {

// Raised for a text that is not an integer; its message is shown in the error box.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decimal digits with an optional sign, blanks around them allowed, within the
// 32-bit range. Anything else raises ConversionError.
std::int32_t strToInt(std::string_view text);

}  // namespace kit
