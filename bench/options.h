// A small command-line reader shared by the generator and benchmark programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trevask::gen {

class OptionReader {
public:
    OptionReader(int argc, char** argv);

    bool done() const { return at_ >= args_.size(); }
    // The next option name, e.g. "--taxa".
    std::string next();
    // The value after the last option name; throws std::invalid_argument when missing.
    std::string text();
    // A whole number in [lo, hi]; throws std::invalid_argument otherwise.
    std::int64_t number(std::int64_t lo, std::int64_t hi);

private:
    std::vector<std::string> args_;
    std::size_t at_ = 0;
    std::string option_;
};

}  // namespace trevask::gen
