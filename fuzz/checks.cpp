/*
 * Holds the real parser and gap scanner to slow, plain versions of the same rules and to
 * properties that each scan result must have. On the parsing side, tokens splits the cleaned text
 * and referenceParse builds a dataset from it, which checkDataset compares with the parser's
 * result for whole and piecewise input. On the scanning side, referenceScan tries each start
 * column in each taxon, while checkScan needs no second scan and tests a result against its own
 * rows. The first failed FUZZ_CHECK ends the process.
 */
#include "fuzz/checks.h"

#include <algorithm>
#include <set>
#include <utility>

#include "gaps/letters.h"
#include "platform/parallel.h"

namespace trevask::fuzz {
namespace {

// A carriage return is not listed because cleanText removes it before the text is split.
bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'; }
// Letters such as 'R' or 'Y' are not gap-like, so they can border a gap and count as nucleotides.
bool isGapLike(char c) { return c == '-' || c == '?' || c == 'n' || c == 'N'; }

// Columns past the end of a sequence read as nucleotides.
char at(std::string_view s, std::int64_t i) {
    // `i` must not be negative: the cast would turn it into a huge index. The 'A' past the end
    // also stops a search for the end of a run of hyphens.
    return i < static_cast<std::int64_t>(s.size()) ? s[static_cast<std::size_t>(i)] : 'A';
}

std::string cleanText(std::string_view bytes) {
    std::string text;
    for (char c : bytes) {
        if (c == '\x1A') break;
        if (c != '\r') text += c;
    }
    return text;
}

struct Token {
    std::string text;
    bool lineStart = false;  // a line feed comes between it and the token before
};

std::vector<Token> tokens(const std::string& text) {
    std::vector<Token> found;
    Token token;
    // Starts true so that the first token counts as opening a line. In "a b\nc" the tokens a and c
    // open lines and b does not.
    bool lineFeed = true;
    for (char c : text) {
        if (!isWhite(c)) {
            if (token.text.empty()) token.lineStart = lineFeed;
            token.text += c;
            lineFeed = false;
            continue;
        }
        if (!token.text.empty()) found.push_back(std::exchange(token, Token{}));
        // Once seen, a line feed is remembered through the blanks after it, so an indented token
        // still opens its line.
        lineFeed = lineFeed || c == '\n';
    }
    if (!token.text.empty()) found.push_back(std::move(token));
    return found;
}

bool isDna(char c) { return std::string_view("ACGTURYKMSWBDHVNXacgturykmswbdhvnx-?").find(c) != std::string_view::npos; }

// Each field has its own check, so the failure message names the one that differs.
void expectSame(const Dataset& a, const Dataset& b) {
    FUZZ_CHECK(a.taxonCount == b.taxonCount);
    FUZZ_CHECK(a.length == b.length);
    FUZZ_CHECK(a.names == b.names);
    FUZZ_CHECK(a.sequences == b.sequences);
    FUZZ_CHECK(a.path == b.path);
    FUZZ_CHECK(a.dnaLettersOnly == b.dnaLettersOnly);
}

// Every column of the span holds the gap character and nucleotides border it.
bool holdsExactly(std::string_view t, std::int64_t p, std::int64_t e) {
    for (std::int64_t i = p; i <= e; ++i)
        if (at(t, i) != '-') return false;
    // An 'N' or '?' beside the hyphens leaves the gap's true end unknown: columns 2 to 3 of
    // "AC--GT" are held exactly, those of "AN--GT" are not.
    return !isGapLike(at(t, p - 1)) && !isGapLike(at(t, e + 1));
}

bool hasNucleotideIn(std::string_view t, std::int64_t p, std::int64_t e) {
    for (std::int64_t i = p; i <= e; ++i)
        if (!isGapLike(at(t, i))) return true;
    return false;
}

// Informativeness is judged by the symbols, the count by the states. If absent and unknown are
// both written 'A', two present cells, one absent and one unknown give two of each symbol, so the
// gap is informative; with '-' for unknown it would not be.
void checkCounts(const std::vector<std::string>& rows, const StateSymbols& symbols, std::size_t k,
                 const GapRecord& gap) {
    std::int64_t absent = 0, present = 0, presentCells = 0;
    std::int64_t firstPresent = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const char symbol = symbols.of(rows[i][k]);
        absent += symbol == symbols.absent;
        present += symbol == symbols.present;
        presentCells += rows[i][k] == PresentState;
        if (rows[i][k] == PresentState && firstPresent < 0) firstPresent = static_cast<std::int64_t>(i);
    }
    FUZZ_CHECK(gap.informative == (absent >= 2 && present >= 2));
    FUZZ_CHECK(gap.count == presentCells);
    // Only taxa that hold the gap exactly are present, and the first of them defines it.
    FUZZ_CHECK(firstPresent >= 0);
    FUZZ_CHECK(firstPresent == gap.firstTaxon);
}

// At least two cells of the column show the absent symbol and two the present one.
bool informativeColumn(const std::vector<std::string>& rows, std::size_t k, const StateSymbols& symbols) {
    int absent = 0, present = 0;
    for (const auto& row : rows) {
        absent += symbols.of(row[k]) == symbols.absent;
        present += symbols.of(row[k]) == symbols.present;
    }
    return absent >= 2 && present >= 2;
}

}  // namespace

// The reader's rules, token by token: the words after a name on its line begin the
// sequence when all are DNA, else they are a description and dropped.
Dataset referenceParse(std::string_view bytes) {
    Dataset dataset;
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);  // a byte-order mark is no data
    const std::vector<Token> all = tokens(cleanText(bytes));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string& token = all[i].text;
        if (token.front() != '>') {
            // Tokens before the first name belong to no taxon and are dropped.
            if (!dataset.sequences.empty()) dataset.sequences.back() += token;
            continue;
        }
        dataset.names.push_back(trimTrailingX(token.substr(1)));
        dataset.sequences.emplace_back();
        std::string words;
        for (; i + 1 < all.size() && !all[i + 1].lineStart && all[i + 1].text.front() != '>'; ++i) words += all[i + 1].text;
        // The words are judged joined, so one letter outside DNA drops them all: ">a AC GT" starts
        // the sequence with ACGT, ">a from AC" starts it empty. A description made of DNA letters,
        // such as "many", is taken as sequence.
        if (std::all_of(words.begin(), words.end(), isDna)) dataset.sequences.back() = words;
    }
    // Where the reader looks at the sequences' letters, it says whether any is one no DNA holds.
    dataset.dnaLettersOnly = fastaReadsSeeLetters() && std::none_of(dataset.sequences.begin(), dataset.sequences.end(),
                                                                     [](const std::string& s) {
                                                                         return std::any_of(s.begin(), s.end(), isNonDnaLetter);
                                                                     });
    dataset.taxonCount = static_cast<std::int32_t>(dataset.names.size());
    // The length is that of the first sequence alone; the others may differ, and `at` covers those
    // that are shorter.
    dataset.length = dataset.sequences.empty() ? 0 : static_cast<std::int64_t>(dataset.sequences.front().size());
    return dataset;
}

void checkDataset(const Dataset& parsed, std::string_view bytes) {
    FUZZ_CHECK(parsed.names.size() == static_cast<std::size_t>(parsed.taxonCount));
    FUZZ_CHECK(parsed.sequences.size() == static_cast<std::size_t>(parsed.taxonCount));
    Dataset expected = referenceParse(bytes);
    // The bytes carry no path, so it is copied to keep that comparison from failing.
    expected.path = parsed.path;
    expectSame(parsed, expected);
    // Fed in small uneven pieces, the parser must read the same dataset.
    DatasetParser pieces(parsed.path);
    // Piece sizes run from 1 to 13 and start over, so cuts fall at offsets 1, 3, 6, 10 and so on,
    // inside names and sequences alike.
    for (std::size_t at = 0, step = 1; at < bytes.size(); at += step, step = step % 13 + 1)
        if (!pieces.feed(bytes.data() + at, std::min(step, bytes.size() - at))) break;
    expectSame(pieces.finish(), parsed);
}

void checkParallelParse(const Dataset& parsed, std::string_view bytes) {
    // Pieces of one byte and up: the split points fall wherever a name token can start.
    // The threads are kept from input to input, as a run keeps its own.
    static ThreadPool pool(3);
    const PoolForThisThread scope(pool);
    expectSame(parseDatasetInParallel(bytes, parsed.path, 3, 1), parsed);
}

void checkScan(const Dataset& dataset, const StateSymbols& symbols, const GapScanResult& scan) {
    const auto& rows = scan.matrix.rows;
    FUZZ_CHECK(rows.size() == static_cast<std::size_t>(dataset.taxonCount));
    // The row lengths are checked before the loop below, which indexes each row by gap number.
    for (const auto& row : rows) FUZZ_CHECK(row.size() == scan.gaps.size());
    std::set<std::pair<std::int64_t, std::int64_t>> spans;
    for (std::size_t k = 0; k < scan.gaps.size(); ++k) {
        const GapRecord& gap = scan.gaps[k];
        // Columns count from 0, and a gap needs a bordering column on both sides: with length 10,
        // spans lie within 1 to 8.
        FUZZ_CHECK(1 <= gap.start && gap.start <= gap.end && gap.end <= dataset.length - 2);
        FUZZ_CHECK(spans.insert({gap.start, gap.end}).second);
        // Only the starts must be in order; spans that share a start may come with their ends in
        // any order.
        FUZZ_CHECK(k == 0 || scan.gaps[k - 1].start <= gap.start);
        FUZZ_CHECK(gap.count >= 1);
        for (const auto& row : rows) {
            const char cell = row[k];
            FUZZ_CHECK(cell == PresentState || cell == AbsentState || cell == UnknownState);
        }
        checkCounts(rows, symbols, k, gap);
    }
}

GapScanResult referenceScan(const Dataset& dataset, const StateSymbols& symbols) {
    GapScanResult result;
    result.matrix.rows.resize(static_cast<std::size_t>(dataset.taxonCount));
    std::set<std::pair<std::int64_t, std::int64_t>> seen;
    for (std::int64_t p = 1; p <= dataset.length - 2; ++p) {
        for (std::int32_t m = 0; m < dataset.taxonCount; ++m) {
            const std::string& s = dataset.sequences[static_cast<std::size_t>(m)];
            if (at(s, p) != '-') continue;
            std::int64_t e = p;
            while (at(s, e + 1) == '-') ++e;
            // A run that reaches the last column is no gap, and a start inside a run fails because
            // the column before it is a hyphen. The insert comes last, so only valid spans are
            // remembered, and the first taxon to hold one defines it.
            if (e > dataset.length - 2 || !holdsExactly(s, p, e) || !seen.insert({p, e}).second) continue;
            GapRecord gap{static_cast<std::int32_t>(p), static_cast<std::int32_t>(e), 0, m, false};
            for (std::size_t q = 0; q < dataset.sequences.size(); ++q) {
                const std::string& t = dataset.sequences[q];
                // For the span 1 to 2 of "A--GT", the taxon "A-CGT" is absent because of its C,
                // and "ANNGT" is unknown because it shows no nucleotide there.
                const bool present = holdsExactly(t, p, e);
                gap.count += present;
                result.matrix.rows[q] += present                     ? PresentState
                                         : hasNucleotideIn(t, p, e) ? AbsentState
                                                                    : UnknownState;
            }
            // The new column is already in the rows but its gap is not yet in the list, so the
            // list's size is the column's index; this must stay before the push_back.
            gap.informative = informativeColumn(result.matrix.rows, result.gaps.size(), symbols);
            result.gaps.push_back(gap);
        }
    }
    return result;
}

bool sameScan(const GapScanResult& a, const GapScanResult& b) {
    // Equal list sizes are settled first, since the loop indexes both lists by the same number.
    if (a.gaps.size() != b.gaps.size() || a.matrix.rows != b.matrix.rows) return false;
    for (std::size_t k = 0; k < a.gaps.size(); ++k) {
        const GapRecord &x = a.gaps[k], &y = b.gaps[k];
        if (x.start != y.start || x.end != y.end || x.count != y.count ||
            x.firstTaxon != y.firstTaxon || x.informative != y.informative)
            return false;
    }
    return true;
}

}  // namespace trevask::fuzz
