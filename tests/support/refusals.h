// The refusals and texts that the user is shown, as the tests compare them.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/refusal.h"
#include "input/dataset.h"

namespace trevask {

// A refusal's kind and its whole text together: what decides the command line's exit
// code and what both front ends show.
inline void expectRefusal(const Refusal& refusal, Refusal::Kind kind, const std::string& text) {
    EXPECT_EQ(refusal.kind, kind) << text;
    std::string whole = refusal.subject.empty() ? refusal.message : refusal.message + ": " + refusal.subject;
    if (!refusal.reason.empty()) whole += ": " + refusal.reason;
    EXPECT_EQ(whole, text);
}

}  // namespace trevask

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
