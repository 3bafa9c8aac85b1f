#include "core/settings.h"

namespace trevask {

std::optional<std::string> symbolProblem(std::string_view text) {
    if (text.empty()) return std::string("a gap-state symbol must not be empty");
    const auto c = static_cast<unsigned char>(text.front());
    if (c == ' ') return std::string("a gap-state symbol must not be a blank");
    if (c < 0x20 || c == 0x7F) return std::string("a gap-state symbol must not be a control character");
    return std::nullopt;
}

}  // namespace trevask
