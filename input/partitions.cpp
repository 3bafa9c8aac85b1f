/*
 * Reads character sets from a partition file, checks them against a matrix and cuts them out of
 * it. The reader looks at the content to choose between the NEXUS parser and the line parser here,
 * and both give the same list of Charset. Ranges are 1-based and inclusive, and a NEXUS range may
 * end in MatrixEnd, which gets its real value only where the matrix length is known. The check is
 * meant to come before the cut, which relies on ranges that lie inside the matrix.
 */
#include "input/partitions.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "input/nexus_sets.h"
#include "platform/file_io.h"

namespace trevask {
namespace {

// The line break is absent because lines are already split at it; '\r' is included so that lines
// ending in CR LF trim properly.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The number must fill the whole text and be at least 1, as columns count from 1. Overflow, an
// empty text or trailing characters give nullopt.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value < 1) return std::nullopt;
    return value;
}

// One line's parse; `problem` says why it failed, without the file and line.
struct LineParser {
    ReadProblem problem;

    // T only picks the type of the empty optional, so that each parsing step can return the
    // failure directly. An empty word is not recorded.
    template <typename T>
    std::optional<T> fail(ReadProblem::Kind kind, std::string_view word = {}) {
        problem.kind = kind;
        if (!word.empty()) problem.words.emplace_back(word);
        return std::nullopt;
    }

    std::optional<ColumnSpan> range(std::string_view item) {
        using Kind = ReadProblem::Kind;
        // Tested first so that "1-500\3" is reported as a stride; the number parser would
        // otherwise stop at "500\3" and call it no range.
        if (item.find('\\') != std::string_view::npos) return fail<ColumnSpan>(Kind::PartitionStride, item);
        const std::size_t dash = item.find('-');
        const auto first = wholeNumber(trim(item.substr(0, dash)));
        // A single column such as "700" becomes the span 700-700.
        const auto last = dash == std::string_view::npos ? first : wholeNumber(trim(item.substr(dash + 1)));
        if (!first || !last) return fail<ColumnSpan>(Kind::PartitionNotARange, item);
        if (*last < *first) return fail<ColumnSpan>(Kind::PartitionRangeBackwards, item);
        return ColumnSpan{*first, *last};
    }

    std::optional<Charset> charset(std::string_view line) {
        using Kind = ReadProblem::Kind;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return fail<Charset>(Kind::PartitionNoEquals);
        std::string_view head = line.substr(0, equals);
        // The name follows the last comma before the '=', because the model may hold commas:
        // "GTR{0.7,1.2}, rbcL" gives rbcL.
        if (const std::size_t comma = head.rfind(','); comma != std::string_view::npos) head = head.substr(comma + 1);
        Charset set{std::string(trim(head)), {}};
        if (set.name.empty() || set.name.find_first_of(" \t") != std::string::npos) {
            // Added here because fail() would drop an empty word.
            problem.words.emplace_back(trim(head));  // what was found, even when it is nothing
            return fail<Charset>(Kind::PartitionNotOneName);
        }
        std::string_view rest = line.substr(equals + 1);
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            const std::string_view item = trim(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
            // Passes over empty items, so a trailing or doubled comma does no harm; a line with
            // nothing but commas is refused below for having no ranges.
            if (item.empty()) continue;
            const auto r = range(item);
            if (!r) return std::nullopt;
            set.ranges.push_back(*r);
        }
        if (set.ranges.empty()) return fail<Charset>(Kind::PartitionNoRanges, set.name);
        return set;
    }
};

}  // namespace

Result<std::vector<Charset>, ReadProblem> parsePartitions(std::string_view text, const std::string& path) {
    std::vector<Charset> sets;
    // The line where each name was first defined, so that a repeated name can be reported with
    // both places. Names are compared with their letter case here, unlike in the NEXUS parser.
    std::map<std::string, std::size_t> lineOf;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Counted before any line is skipped, so that blank and '#' lines keep the reported
        // numbers true to the file.
        ++lineNumber;
        if (line.ends_with(';')) line = trim(line.substr(0, line.size() - 1));  // as in a NEXUS charset
        if (line.empty() || line.front() == '#') continue;
        // A new parser for each line, so that its problem starts empty.
        LineParser parser;
        auto set = parser.charset(line);
        if (!set) {
            parser.problem.path = path;
            parser.problem.line = static_cast<std::int64_t>(lineNumber);
            return std::move(parser.problem);
        }
        if (const auto seen = lineOf.find(set->name); seen != lineOf.end())
            return ReadProblem{ReadProblem::Kind::PartitionTwice, path, static_cast<std::int64_t>(lineNumber),
                               {set->name}, {static_cast<std::int64_t>(seen->second)}};
        // Must come before the next line, which moves the name away.
        lineOf.emplace(set->name, lineNumber);
        sets.push_back(std::move(*set));
    }
    if (sets.empty()) return ReadProblem{ReadProblem::Kind::PartitionNone, path};
    return sets;
}

// The sets own their names, so nothing returned points into the file's buffer.
Result<std::vector<Charset>, ReadFailure> readPartitionFile(const std::string& path) {
    LargeBuffer text;
    if (const Status read = readWholeFile(path, text); !read)
        return ReadFailure{ReadFailure::Kind::ReadError, read.error().at(Step::Read, path)};
    const bool nexus = startsAsNexus(text.view());
    auto sets = nexus ? parseNexusSets(text.view(), path) : parsePartitions(text.view(), path);
    if (!sets) return ReadFailure(sets.error());
    // Only the NEXUS parser can succeed with an empty list, for a file whose commands define no
    // sets; parsePartitions refuses that case itself.
    if (sets->empty() && nexus) return ReadFailure(ReadProblem{ReadProblem::Kind::PartitionFileNoCharsets, path});
    return std::move(*sets);
}

namespace {

// Replaces only the open end. Any other end is kept, even past the matrix, so that checkCharsets
// can report it.
ColumnSpan inMatrix(ColumnSpan span, std::int64_t length) {
    if (span.last == MatrixEnd) span.last = length;
    return span;
}

}  // namespace

void endAtMatrix(std::vector<Charset>& sets, std::int64_t length) {
    for (Charset& set : sets)
        for (ColumnSpan& r : set.ranges) r = inMatrix(r, length);
}

Result<std::vector<ColumnSpan>, ReadProblem> checkCharsets(const std::vector<Charset>& charsets, std::int64_t length,
                                                           const std::string& path) {
    using Kind = ReadProblem::Kind;
    constexpr std::size_t None = static_cast<std::size_t>(-1);
    // One entry for each column, holding the index of the set that took it. A negative length is
    // raised to 0, since it would turn into a huge size.
    std::vector<std::size_t> owner(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)), None);
    for (std::size_t k = 0; k < charsets.size(); ++k) {
        const Charset& set = charsets[k];
        if (set.ranges.empty()) return ReadProblem{Kind::CharsetEmpty, path, 0, {set.name}};
        for (const ColumnSpan& written : set.ranges) {
            const ColumnSpan r = inMatrix(written, length);
            // Both ends are tested because an open range can turn backwards: "31-." in a matrix of
            // 20 columns becomes 31-20, whose end fits but whose start does not. The larger, 31,
            // is reported. This must precede the loop, which indexes owner without a bounds check.
            if (r.last > length || r.first > length)
                return ReadProblem{Kind::CharsetPastEnd, path, 0, {set.name}, {std::max(r.first, r.last), length}};
            // From 1-based inclusive columns to 0-based indexes: 3-5 visits 2, 3 and 4. It relies
            // on first being at least 1, as both parsers ensure.
            for (auto c = static_cast<std::size_t>(r.first - 1); c < static_cast<std::size_t>(r.last); ++c) {
                const auto column = static_cast<std::int64_t>(c + 1);
                // Told apart from an overlap of two sets, so that the problem names one set and
                // not the same one twice.
                if (owner[c] == k) return ReadProblem{Kind::CharsetColumnTwice, path, 0, {set.name}, {column}};
                if (owner[c] != None)
                    return ReadProblem{Kind::CharsetsOverlap, path, 0, {charsets[owner[c]].name, set.name}, {column}};
                owner[c] = k;
            }
        }
    }
    std::vector<ColumnSpan> left;
    // Gathers neighbouring free columns into runs: with 10 columns and one set of 3-5, the result
    // is 1-2 and 6-10.
    for (std::size_t c = 0; c < owner.size(); ++c) {
        if (owner[c] != None) continue;
        const auto column = static_cast<std::int64_t>(c + 1);
        if (!left.empty() && left.back().last + 1 == column)
            left.back().last = column;
        else
            left.push_back({column, column});
    }
    return left;
}

// Expects ranges that came from the parsers and passed checkCharsets, because the widths below
// need last to be no smaller than first. Taxa keep their order, so names and rows still match by
// index.
Dataset cutCharset(const Dataset& whole, const Charset& charset) {
    Dataset part;
    part.path = whole.path + ":" + charset.name;
    part.names = whole.names;
    part.taxonCount = whole.taxonCount;
    // The alignment's order, whatever order the ranges are written in: a gap runs over
    // columns that are neighbours in the alignment.
    std::vector<ColumnSpan> ranges = charset.ranges;
    for (ColumnSpan& r : ranges) r = inMatrix(r, whole.length);
    std::sort(ranges.begin(), ranges.end(), [](const ColumnSpan& a, const ColumnSpan& b) { return a.first < b.first; });
    // The total is used only to reserve each row once: 1-500 and 601-700 give 600.
    std::size_t width = 0;
    for (const ColumnSpan& r : ranges) width += static_cast<std::size_t>(r.last - r.first + 1);
    part.sequences.reserve(whole.sequences.size());
    for (const std::string& sequence : whole.sequences) {
        std::string& cut = part.sequences.emplace_back();
        cut.reserve(width);
        for (const ColumnSpan& r : ranges) {
            // append throws when its start lies past the end of the string, so the start is held
            // to the row's size. A row shorter than the range gives the cells it has, or none.
            const auto from = std::min(static_cast<std::size_t>(r.first - 1), sequence.size());
            cut.append(sequence, from, static_cast<std::size_t>(r.last - r.first + 1));
        }
    }
    // Taken from the first row that was cut, and 0 when there are no rows.
    part.length = part.sequences.empty() ? 0 : static_cast<std::int64_t>(part.sequences.front().size());
    part.dnaLettersOnly = whole.dnaLettersOnly;  // columns of the whole hold no other letters
    return part;
}

}  // namespace trevask
