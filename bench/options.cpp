/*
 * Walks the command line with one cursor that next, text and number all move forward. Call next
 * first: it remembers the option name that the other two put into their error messages.
 */
#include "bench/options.h"

#include <charconv>
#include <stdexcept>

namespace trevask::gen {

OptionReader::OptionReader(int argc, char** argv) : args_(argv + (argc > 0 ? 1 : 0), argv + argc) {}

std::string OptionReader::next() {
    // at() throws std::out_of_range past the end, so check done() first.
    option_ = args_.at(at_++);
    return option_;
}

std::string OptionReader::text() {
    if (done()) throw std::invalid_argument(option_ + " needs a value");
    return args_[at_++];
}

std::int64_t OptionReader::number(std::int64_t lo, std::int64_t hi) {
    const std::string value = text();
    std::int64_t n = 0;
    const auto [end, err] = std::from_chars(value.data(), value.data() + value.size(), n);
    // The whole text must be consumed, so "12x" fails, as does "+5", because from_chars takes no
    // plus sign.
    if (err != std::errc() || end != value.data() + value.size() || n < lo || n > hi)
        throw std::invalid_argument(option_ + " wants a whole number from " + std::to_string(lo) +
                                    " to " + std::to_string(hi) + ", not '" + value + "'");
    return n;
}

}  // namespace trevask::gen
