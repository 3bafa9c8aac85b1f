// The texts that the user is shown for what a reader refused, as the tests compare them.
#pragma once

#include <optional>
#include <string>

#include "core/refusal.h"
#include "input/dataset.h"

namespace trevask::testing {

// The text of a failed read's problem; empty for a file that could not be opened or read.
inline std::string failureText(const ReadFailure& failure) {
    return failure.kind == ReadFailure::Kind::Malformed ? problemText(failure.problem) : std::string();
}

// The text of why a file's charsets cannot split it; empty when they can.
inline std::string refusalText(const std::optional<ReadProblem>& refusal) {
    return refusal ? problemText(*refusal) : std::string();
}

}  // namespace trevask::testing
