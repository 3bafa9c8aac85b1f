// Fuzz target: format detection, the NCL readers and the partition-file parser on
// arbitrary bytes. Whatever the bytes, a read either gives a well-formed dataset (the
// FASTA-like reader's own when the content says FASTA, one-byte IUPAC cells and
// blank-free names from NCL) or a refusal that names the file; never a crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "core/refusal.h"
#include "fuzz/checks.h"
#include "input/format.h"
#include "input/partitions.h"

namespace {

using namespace trevask;

constexpr std::string_view Path = "fuzz.aln";
constexpr std::string_view Cells = "ACGTUMRWSYKVHDBNX-?";

void checkRead(std::string_view bytes, InputFormat format) {
    const auto file = parseInput(bytes, std::string(Path), format);
    if (!file) {
        FUZZ_CHECK(file.error().kind == ReadFailure::Kind::Malformed);
        FUZZ_CHECK(problemText(file.error().problem).find(Path) != std::string::npos);
        return;
    }
    const Dataset& d = file->dataset;
    FUZZ_CHECK(d.path == Path);
    FUZZ_CHECK(d.names.size() == d.sequences.size());
    FUZZ_CHECK(d.taxonCount == static_cast<std::int32_t>(d.names.size()));
    FUZZ_CHECK(d.length == (d.sequences.empty() ? 0 : static_cast<std::int64_t>(d.sequences.front().size())));
    const InputFormat read = format == InputFormat::Detect ? detectFormat(bytes) : format;
    if (read == InputFormat::Fasta || read == InputFormat::Detect) {
        const Dataset plain = parseDataset(bytes, std::string(Path));
        FUZZ_CHECK(d.names == plain.names && d.sequences == plain.sequences);
        FUZZ_CHECK(file->charsets.empty() && !file->charsetRefusal);
        return;
    }
    FUZZ_CHECK(d.taxonCount > 0);
    for (const std::string& sequence : d.sequences)
        FUZZ_CHECK(std::all_of(sequence.begin(), sequence.end(),
                               [](char c) { return Cells.find(c) != std::string_view::npos; }));
    for (const std::string& name : d.names) FUZZ_CHECK(name.find(' ') == std::string::npos);
    for (const Charset& set : file->charsets)
        for (const ColumnSpan& r : set.ranges) FUZZ_CHECK(r.first >= 1 && r.first <= r.last && r.last <= d.length);
    FUZZ_CHECK(!file->charsetRefusal || problemText(*file->charsetRefusal).find(Path) != std::string::npos);
}

void checkPartitions(std::string_view bytes) {
    const auto sets = parsePartitions(bytes, "fuzz.part");
    if (!sets) {
        FUZZ_CHECK(problemText(sets.error()).find("fuzz.part") != std::string::npos);
        return;
    }
    std::set<std::string> names;
    std::int64_t widest = 0;
    for (const Charset& set : *sets) {
        FUZZ_CHECK(!set.name.empty() && names.insert(set.name).second);
        FUZZ_CHECK(!set.ranges.empty());
        for (const ColumnSpan& r : set.ranges) {
            FUZZ_CHECK(r.first >= 1 && r.first <= r.last);
            widest = std::max(widest, r.last);
        }
    }
    Dataset whole;
    whole.path = "fuzz.aln";
    whole.length = std::min<std::int64_t>(widest, 4096);
    whole.names = {"a", "b"};
    whole.sequences.assign(2, std::string(static_cast<std::size_t>(whole.length), 'A'));
    whole.taxonCount = 2;
    if (!checkCharsets(*sets, whole.length, whole.path)) return;
    std::int64_t columns = 0;
    for (const Charset& set : *sets) columns += cutCharset(whole, set).length;
    FUZZ_CHECK(columns <= whole.length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // One read an input, to keep NCL's share of the time down: half of them detected,
    // the others forced to each format in turn.
    static constexpr InputFormat Formats[] = {InputFormat::Detect, InputFormat::Nexus,  InputFormat::Detect,
                                              InputFormat::Phylip, InputFormat::Detect, InputFormat::Clustal,
                                              InputFormat::Detect, InputFormat::Fasta};
    checkRead(bytes, Formats[size % 8]);
    checkPartitions(bytes);
    return 0;
}
