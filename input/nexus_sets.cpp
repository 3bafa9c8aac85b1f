/*
 * Turns NEXUS text into named lists of column ranges. The text is copied with its comments
 * blanked, cut at semicolons, and handed command by command to one SetParser, which gathers
 * charsets, partitions and the name of the chosen partition. File order matters, because a name in
 * a column list is looked up among the charsets read so far. The first refused command ends the
 * reading with its problem; otherwise the answer is picked after the last command. A separate
 * check looks only at the start of a text to tell whether it is NEXUS at all.
 */
#include "input/nexus_sets.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

#include "input/format_text.h"

namespace trevask {
namespace {

using formattext::isSpace;

bool isBlank(char c) { return isSpace(c) || c == '\r'; }

// The text with comments (which nest) blanked out; quoted names are kept whole.
std::string withoutComments(std::string_view text) {
    // Each character gives exactly one character, so a comment still separates the words on its
    // two sides: "a[b[c]d]e" becomes "a", seven blanks and "e".
    std::string out;
    out.reserve(text.size());
    int depth = 0;
    bool quoted = false;
    for (const char c : text) {
        if (!quoted && c == '[') ++depth;
        // Taken after '[' raises the depth and before ']' lowers it, so both brackets are blanked
        // with the comment. An apostrophe inside a comment does not open a quoted name.
        const bool comment = depth > 0;
        if (!quoted && c == ']' && depth > 0) --depth;
        if (!comment && c == '\'') quoted = !quoted;
        out += comment ? ' ' : c;
    }
    return out;
}

// The commands of the text: split at semicolons outside quoted names.
std::vector<std::string_view> commandsOf(std::string_view text) {
    // The views point into the text, which must outlive them.
    std::vector<std::string_view> commands;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A doubled quote inside a name flips the state twice and so leaves it as it was.
        if (text[i] == '\'') quoted = !quoted;
        if (text[i] == ';' && !quoted) {
            commands.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return commands;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A name as NEXUS writes it: quoted ('uce-1', '' for a quote) or bare.
std::string unquoted(std::string_view name) {
    name = trim(name);
    // A lone apostrophe is too short to be a quoted name and is returned as it stands.
    if (name.size() < 2 || name.front() != '\'' || name.back() != '\'') return std::string(name);
    std::string out;
    // Runs between the outer quotes and skips the second of two quotes in a row: 'it''s' gives
    // it's.
    for (std::size_t i = 1; i + 1 < name.size(); ++i) {
        out += name[i];
        if (name[i] == '\'' && name[i + 1] == '\'') ++i;
    }
    return out;
}

// The first word of a command and the rest.
std::pair<std::string, std::string_view> firstWord(std::string_view command) {
    command = trim(command);
    std::size_t end = 0;
    while (end < command.size() && !isBlank(command[end]) && command[end] != '=') ++end;
    // The word is lowered so that commands match in either letter case. The rest keeps the
    // character that ended the word, and its own letter case.
    return {lower(command.substr(0, end)), command.substr(end)};
}

// Holds what the commands have defined so far. It keeps a reference to the path, so the caller's
// string must outlive the parser.
class SetParser {
public:
    explicit SetParser(const std::string& path) : path_(path) {}

    // False means refused, with the reason left in problem(). Words it does not know, such as
    // "begin" or the leading "#NEXUS", count as success, and so does a "set" command that chooses
    // no partition.
    bool command(std::string_view text) {
        auto [word, rest] = firstWord(text);
        if (word == "charset") return charset(rest);
        if (word == "charpartition") return partition(rest, false);
        if (word == "partition") return partition(rest, true);
        if (word == "set") chooseBy(rest);
        return true;
    }

    // Why the last command was refused.
    const ReadProblem& problem() const { return problem_; }

    // The choice is resolved here and not when "set" is read, so "set partition" may come before
    // the partition it names. A chosen name that matches no partition falls through to the
    // charsets, then to the first partition. With neither charsets nor partitions the list is
    // empty, which is no refusal here.
    std::vector<Charset> result() const {
        for (const auto& [name, subsets] : partitions_)
            if (!chosen_.empty() && lower(name) == lower(chosen_)) return subsets;
        if (!charsets_.empty() || partitions_.empty()) return charsets_;
        return partitions_.front().second;
    }

private:
    const std::string& path_;
    ReadProblem problem_;
    std::vector<Charset> charsets_;
    std::vector<std::pair<std::string, std::vector<Charset>>> partitions_;
    std::string chosen_;

    // Returns false so that a caller can record the problem and refuse in one statement. The 0
    // stands where a line number would go, since commands are not tracked by line.
    bool fail(ReadProblem::Kind kind, std::vector<std::string> words) {
        problem_ = ReadProblem{kind, path_, 0, std::move(words)};
        return false;
    }

    // The '=' after the name: outside a quoted name and a "(...)" qualifier.
    static std::size_t equalsOutside(std::string_view text) {
        bool quoted = false;
        int depth = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '\'') quoted = !quoted;
            if (quoted) continue;
            // In "g (CHARACTERS = dna) = 1-5" the first '=' is met at depth 1 and passed over; the
            // second, at depth 0, is the one returned.
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
            if (c == '=' && depth <= 0) return i;
        }
        return std::string_view::npos;
    }

    // "NAME = columns": the name (after a '*' and before a "(...)" qualifier) and the column list.
    std::optional<std::pair<std::string, std::string_view>> nameAndValue(std::string_view rest, const char* what) {
        rest = trim(rest);
        if (!rest.empty() && rest.front() == '*') rest = trim(rest.substr(1));
        const std::size_t equals = equalsOutside(rest);
        if (equals == std::string_view::npos) {
            // Quotes at most 40 characters of the command, which may be very long.
            fail(ReadProblem::Kind::SetNoEquals, {what, std::string(rest.substr(0, 40))});
            return std::nullopt;
        }
        std::string_view name = trim(rest.substr(0, equals));
        // A parenthesis in a quoted name belongs to the name, so only bare names are cut there.
        if (const std::size_t paren = name.find('('); paren != std::string_view::npos && name.front() != '\'')
            name = trim(name.substr(0, paren));  // a qualifier such as (CHARACTERS = dna)
        if (name.empty()) {
            fail(ReadProblem::Kind::SetNoName, {what});
            return std::nullopt;
        }
        return std::pair{unquoted(name), rest.substr(equals + 1)};
    }

    bool charset(std::string_view rest) {
        const auto named = nameAndValue(rest, "charset");
        if (!named) return false;
        const auto& [name, value] = *named;
        // Names are compared without letter case, as find() does; otherwise "ITS" and "its" could
        // both be stored and a lookup would reach only the first.
        for (const Charset& set : charsets_)
            if (lower(set.name) == lower(name)) return fail(ReadProblem::Kind::SetDefinedTwice, {name});
        Charset set{name, {}};
        if (!columnList(value, set)) return false;
        // Stored only after its columns have been read, so a charset can be built from earlier
        // ones but not from itself.
        charsets_.push_back(std::move(set));
        return true;
    }

    // CHARPARTITION NAME = SUB: columns, SUB: columns; or MrBayes' partition NAME = N: columns, columns.
    bool partition(std::string_view rest, bool mrbayes) {
        const auto named = nameAndValue(rest, "partition");
        if (!named) return false;
        const auto& [name, value] = *named;
        std::string_view list = value;
        if (mrbayes) {
            // The number before the colon is passed over; the commas alone decide how many subsets
            // there are.
            const std::size_t colon = list.find(':');
            if (colon == std::string_view::npos) return fail(ReadProblem::Kind::SetNoSubsetCount, {name});
            list = list.substr(colon + 1);
        }
        std::vector<Charset> subsets;
        // For "parts = 2: 1-500, 501-900" this makes parts_1 with 1-500 and parts_2 with 501-900.
        // A comma always ends a subset here, so the columns within one are separated by blanks,
        // unlike in a charset. A comma at the very end adds no subset.
        for (std::size_t k = 1; !trim(list).empty(); ++k) {
            const std::size_t comma = list.find(',');
            std::string_view item = trim(list.substr(0, comma));
            list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
            Charset subset{name + "_" + std::to_string(k), {}};
            if (!mrbayes) {
                const std::size_t colon = item.find(':');
                if (colon == std::string_view::npos) return fail(ReadProblem::Kind::SetNoSubsetName, {name});
                subset.name = unquoted(item.substr(0, colon));
                item = item.substr(colon + 1);
            } else if (const Charset* known = find(unquoted(item))) {
                subset.name = known->name;
            }
            if (!columnList(item, subset)) return false;
            subsets.push_back(std::move(subset));
        }
        partitions_.emplace_back(name, std::move(subsets));
        return true;
    }

    void chooseBy(std::string_view rest) {
        // The search runs on a lowered copy, but the name is cut from the original to keep its
        // case. Lowering keeps the length, so an offset in one fits the other; 9 is the length of
        // "partition".
        const std::string text = lower(rest);
        const std::size_t at = text.find("partition");
        if (at == std::string::npos) return;
        std::string_view value = trim(rest.substr(at + 9));
        if (value.empty() || value.front() != '=') return;
        value = trim(value.substr(1));
        std::size_t end = 0;
        while (end < value.size() && !isBlank(value[end])) ++end;
        chosen_ = unquoted(value.substr(0, end));
    }

    // The pointer leads into charsets_ and holds only until another charset is added.
    const Charset* find(const std::string& name) const {
        for (const Charset& set : charsets_)
            if (lower(set.name) == lower(name)) return &set;
        return nullptr;
    }

    // Column ranges and charset names, separated by blanks or commas: "1-500 601-700",
    // "1 - 500", "gene1 gene2".
    bool columnList(std::string_view text, Charset& set) {
        // Joins each range into one word before the split at blanks: in "1 - 500" the '-' removes
        // the blank before it, and the blank after it is skipped, which gives "1-500".
        std::string joined;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i] == ',' ? ' ' : text[i];
            if (isBlank(c) && !joined.empty() && (joined.back() == '-' || joined.back() == '\\')) continue;
            if ((c == '-' || c == '\\') && !joined.empty() && joined.back() == ' ') joined.pop_back();
            joined += isBlank(c) ? ' ' : c;
        }
        for (const std::string_view item : formattext::words(joined))
            if (!columnItem(item, set)) return false;
        // Catches a list with nothing in it, such as "charset a = ;".
        if (set.ranges.empty()) return fail(ReadProblem::Kind::SetEmpty, {set.name});
        return true;
    }

    // Names are tried before numbers, so a charset called "12" wins over column 12. Its ranges are
    // copied into the set being built, which is not yet in charsets_, so the insertion never reads
    // from the vector it is growing.
    bool columnItem(std::string_view item, Charset& set) {
        if (const Charset* known = find(unquoted(item))) {
            set.ranges.insert(set.ranges.end(), known->ranges.begin(), known->ranges.end());
            return true;
        }
        std::string_view range = item;
        if (const std::size_t slash = item.find('\\'); slash != std::string_view::npos) {
            // A stride of 1 takes every column, so "1-500\1" is read as plain 1-500.
            if (item.substr(slash + 1) != "1")
                return fail(ReadProblem::Kind::SetStride, {set.name, std::string(item)});
            range = item.substr(0, slash);
        }
        // Without a dash the whole item is the first number and the last repeats it: "700" becomes
        // 700-700.
        const std::size_t dash = range.find('-');
        const auto first = number(range.substr(0, dash));
        // "31-." runs to the matrix's last column.
        const auto last = dash == std::string_view::npos    ? first
                          : range.substr(dash + 1) == "." ? std::optional<std::int64_t>(MatrixEnd)
                                                          : number(range.substr(dash + 1));
        if (!first || !last)
            return fail(ReadProblem::Kind::SetNotARange, {set.name, std::string(item)});
        // MatrixEnd is the largest value of its type, so an open range such as "31-." passes this
        // test.
        if (*last < *first) return fail(ReadProblem::Kind::SetRangeBackwards, {std::string(item), set.name});
        set.ranges.push_back({*first, *last});
        return true;
    }

    // Accepts only digits that fill the whole text and give 1 or more. An empty text, trailing
    // characters, zero and a number too large for 64 bits all give nullopt.
    static std::optional<std::int64_t> number(std::string_view text) {
        std::int64_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value < 1) return std::nullopt;
        return value;
    }
};

}  // namespace

Result<std::vector<Charset>, ReadProblem> parseNexusSets(std::string_view text, const std::string& path) {
    // The commands are views into this copy, so it has to live until the loop ends.
    const std::string clean = withoutComments(text);
    SetParser parser(path);
    for (const std::string_view command : commandsOf(clean))
        if (!parser.command(command)) return parser.problem();
    return parser.result();
}

bool startsAsNexus(std::string_view text) {
    if (text.starts_with(formattext::ByteOrderMark)) text.remove_prefix(formattext::ByteOrderMark.size());
    // Looks at no more than the first 65536 bytes, so that a large file is not copied just to
    // learn its kind.
    const std::string clean = withoutComments(text.substr(0, std::min<std::size_t>(text.size(), 1 << 16)));
    const std::size_t start = clean.find_first_not_of(" \t\r\n\v\f");
    if (start == std::string::npos) return false;
    const std::string_view first = std::string_view(clean).substr(start);
    return formattext::startsWithNoCase(first, "#NEXUS");
}

}  // namespace trevask
