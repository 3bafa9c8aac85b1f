// Fuzz target: our own NEXUS matrix and PHYLIP readers against NCL's reading of the same
// bytes. Whatever the bytes, the two readings agree: the same rows and names, charsets
// and refusal of a split, or the same refusal text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/refusal.h"
#include "fuzz/checks.h"
#include "input/format.h"

namespace {

using namespace trevask;

std::string described(const Result<InputFile, ReadFailure>& file) {
    if (!file) return "refused: " + problemText(file.error().problem);
    std::string text = std::to_string(file->dataset.taxonCount) + " " + std::to_string(file->dataset.length) + "\n";
    for (std::size_t k = 0; k < file->dataset.names.size(); ++k)
        text += file->dataset.names[k] + " " + file->dataset.sequences[k] + "\n";
    for (const Charset& set : file->charsets) {
        text += set.name;
        for (const ColumnSpan& span : set.ranges) text += " " + std::to_string(span.first) + "-" + std::to_string(span.last);
        text += "\n";
    }
    return file->charsetRefusal ? text + problemText(*file->charsetRefusal) : text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    InputFormat format = detectFormat(bytes);
    if (format != InputFormat::Nexus && format != InputFormat::Phylip)
        format = size % 2 == 0 ? InputFormat::Nexus : InputFormat::Phylip;
    const auto ours = parseInput(bytes, "fuzz.nex", format, {}, true);
    const auto ncl = parseInput(bytes, "fuzz.nex", format, {}, false);
    FUZZ_CHECK(described(ours) == described(ncl));
    return 0;
}
