#include "input/partitions.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "input/nexus_sets.h"
#include "platform/file_io.h"

namespace trevask {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value < 1) return std::nullopt;
    return value;
}

// One line's parse; `error` is the reason without the file and line.
struct LineParser {
    std::string error;

    std::optional<ColumnSpan> range(std::string_view item) {
        if (item.find('\\') != std::string_view::npos) {
            error = "the strided range " + std::string(item) +
                    " selects codon positions; a gap runs over neighbouring columns, so code genes, not "
                    "codon positions: give each gene one range (or a list of ranges) without \\";
            return std::nullopt;
        }
        const std::size_t dash = item.find('-');
        const auto first = wholeNumber(trim(item.substr(0, dash)));
        const auto last = dash == std::string_view::npos ? first : wholeNumber(trim(item.substr(dash + 1)));
        if (!first || !last) {
            error = "expected a column range such as 1-500 or a column such as 7, found '" + std::string(item) + "'";
            return std::nullopt;
        }
        if (*last < *first) {
            error = "the range " + std::string(item) + " ends before it starts";
            return std::nullopt;
        }
        return ColumnSpan{*first, *last};
    }

    std::optional<Charset> charset(std::string_view line) {
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            error = "expected a line such as 'DNA, gene1 = 1-500'";
            return std::nullopt;
        }
        std::string_view head = line.substr(0, equals);
        if (const std::size_t comma = head.rfind(','); comma != std::string_view::npos) head = head.substr(comma + 1);
        Charset set{std::string(trim(head)), {}};
        if (set.name.empty() || set.name.find_first_of(" \t") != std::string::npos) {
            error = "expected one name before '=', found '" + std::string(trim(head)) + "'";
            return std::nullopt;
        }
        std::string_view rest = line.substr(equals + 1);
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            const std::string_view item = trim(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
            if (item.empty()) continue;
            const auto r = range(item);
            if (!r) return std::nullopt;
            set.ranges.push_back(*r);
        }
        if (set.ranges.empty()) {
            error = "expected column ranges after '=' for " + set.name;
            return std::nullopt;
        }
        return set;
    }
};

std::string columnsText(const std::vector<ColumnSpan>& ranges) {
    std::string text;
    for (const ColumnSpan& r : ranges) {
        if (!text.empty()) text += ", ";
        text += std::to_string(r.first);
        if (r.last != r.first) text += "-" + std::to_string(r.last);
    }
    return text;
}

}  // namespace

std::optional<std::vector<Charset>> parsePartitions(std::string_view text, const std::string& path,
                                                    std::string& error) {
    std::vector<Charset> sets;
    std::map<std::string, std::size_t> lineOf;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;
        LineParser parser;
        auto set = parser.charset(line);
        if (!set) {
            error = path + ": line " + std::to_string(lineNumber) + ": " + parser.error;
            return std::nullopt;
        }
        if (const auto seen = lineOf.find(set->name); seen != lineOf.end()) {
            error = path + ": line " + std::to_string(lineNumber) + ": the partition " + set->name +
                    " is already defined on line " + std::to_string(seen->second);
            return std::nullopt;
        }
        lineOf.emplace(set->name, lineNumber);
        sets.push_back(std::move(*set));
    }
    if (sets.empty()) {
        error = path + ": holds no partition; expected lines such as 'DNA, gene1 = 1-500'";
        return std::nullopt;
    }
    return sets;
}

Result<std::vector<Charset>, ReadFailure> readPartitionFile(const std::string& path) {
    LargeBuffer text;
    if (const Status read = readWholeFile(path, text); !read)
        return ReadFailure{ReadFailure::Kind::ReadError, read.error().at(Step::Read, path), {}};
    std::string error;
    auto sets = startsAsNexus(text.view()) ? parseNexusSets(text.view(), path, error)
                                           : parsePartitions(text.view(), path, error);
    if (sets && sets->empty() && startsAsNexus(text.view())) {
        error = "the partition file " + path + " defines no charsets: expected CHARSET NAME = 1-500; lines in a "
                "SETS block, or RAxML-style lines such as 'DNA, gene1 = 1-500'";
        sets.reset();
    }
    if (!sets) return ReadFailure{ReadFailure::Kind::Malformed, {}, std::move(error)};
    return std::move(*sets);
}

std::optional<std::vector<std::string>> checkCharsets(const std::vector<Charset>& charsets, std::int64_t length,
                                                      const std::string& path, std::string& error) {
    constexpr std::size_t None = static_cast<std::size_t>(-1);
    std::vector<std::size_t> owner(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)), None);
    for (std::size_t k = 0; k < charsets.size(); ++k) {
        const Charset& set = charsets[k];
        if (set.ranges.empty()) {
            error = "ERROR: the charset " + set.name + " of " + path + " holds no column";
            return std::nullopt;
        }
        for (const ColumnSpan& r : set.ranges) {
            if (r.last > length) {
                error = "ERROR: the charset " + set.name + " reaches column " + std::to_string(r.last) + ", but " +
                        path + " has " + std::to_string(length) + " columns";
                return std::nullopt;
            }
            for (auto c = static_cast<std::size_t>(r.first - 1); c < static_cast<std::size_t>(r.last); ++c) {
                if (owner[c] == k) {
                    error = "ERROR: the charset " + set.name + " of " + path + " holds column " + std::to_string(c + 1) +
                            " twice";
                    return std::nullopt;
                }
                if (owner[c] != None) {
                    error = "ERROR: the charsets " + charsets[owner[c]].name + " and " + set.name + " of " + path +
                            " overlap at column " + std::to_string(c + 1) +
                            "; a column can belong to one dataset only";
                    return std::nullopt;
                }
                owner[c] = k;
            }
        }
    }
    std::vector<ColumnSpan> left;
    for (std::size_t c = 0; c < owner.size(); ++c) {
        if (owner[c] != None) continue;
        const auto column = static_cast<std::int64_t>(c + 1);
        if (!left.empty() && left.back().last + 1 == column)
            left.back().last = column;
        else
            left.push_back({column, column});
    }
    std::vector<std::string> warnings;
    if (!left.empty()) {
        const bool one = left.size() == 1 && left[0].first == left[0].last;
        warnings.push_back(std::string(one ? "warning: column " : "warning: columns ") + columnsText(left) + " of " +
                           path + (one ? " is" : " are") + " in no charset and " + (one ? "is" : "are") + " left out");
    }
    return warnings;
}

Dataset cutCharset(const Dataset& whole, const Charset& charset) {
    Dataset part;
    part.path = whole.path + ":" + charset.name;
    part.names = whole.names;
    part.taxonCount = whole.taxonCount;
    // The alignment's order, whatever order the ranges are written in: a gap runs over
    // columns that are neighbours in the alignment.
    std::vector<ColumnSpan> ranges = charset.ranges;
    std::sort(ranges.begin(), ranges.end(), [](const ColumnSpan& a, const ColumnSpan& b) { return a.first < b.first; });
    std::size_t width = 0;
    for (const ColumnSpan& r : ranges) width += static_cast<std::size_t>(r.last - r.first + 1);
    part.sequences.reserve(whole.sequences.size());
    for (const std::string& sequence : whole.sequences) {
        std::string& cut = part.sequences.emplace_back();
        cut.reserve(width);
        for (const ColumnSpan& r : ranges) {
            const auto from = std::min(static_cast<std::size_t>(r.first - 1), sequence.size());
            cut.append(sequence, from, static_cast<std::size_t>(r.last - r.first + 1));
        }
    }
    part.length = part.sequences.empty() ? 0 : static_cast<std::int64_t>(part.sequences.front().size());
    return part;
}

}  // namespace trevask
