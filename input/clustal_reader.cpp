/*
 * Turns Clustal text into a Dataset, taking one line at a time off the front of the text. The
 * first line that isn't blank must be the title; after it come blocks of rows, separated by blank
 * lines. The rows of the first block fix the taxa and their order, and each later block extends
 * the sequences by row position, its names serving only as a check. The steps return false once
 * they have stored a problem, and the parse then stops with that problem. Row lengths are compared
 * only after the last block.
 */
#include "input/clustal_reader.h"

#include "input/format_text.h"
#include "input/sequence_letters.h"

#include <array>
#include <unordered_set>
#include <vector>

namespace trevask {
namespace {

// The byte each input byte stands for in a row, 0 for a byte that is no cell: the
// letters every reader reads alike.
constexpr const std::array<char, 256>& Cells = DnaLetters;
constexpr const std::array<char, 256>& Residues = ResidueLetters;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < line.size();) {
        while (at < line.size() && isBlank(line[at])) ++at;
        const std::size_t start = at;
        while (at < line.size() && !isBlank(line[at])) ++at;
        if (at > start) words.push_back(line.substr(start, at - start));
    }
    return words;
}

bool allDigits(std::string_view word) {
    for (const char c : word)
        if (c < '0' || c > '9') return false;
    return !word.empty();
}

// The first line of `text`, taken off it. A line ends in LF, CR LF or a CR alone (as old
// Mac OS programs wrote it).
std::string_view nextLine(std::string_view& text) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    // CR LF counts as one line end: in "A\r\nB" the CR is at 1 and next goes from 2 to 3, leaving
    // "B". Otherwise the LF would read as an extra blank line, ending a block after each row and
    // throwing off the line numbers.
    if (end != std::string_view::npos && text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    text.remove_prefix(next);
    return line;
}

class ClustalParser {
public:
    ClustalParser(const std::string& path, DataType dataType)
        : cells_(dataType == DataType::Protein ? Residues : Cells), protein_(dataType == DataType::Protein) {
        dataset_.path = path;
    }

    Result<Dataset, ReadProblem> parse(std::string_view text) {
        using Kind = ReadProblem::Kind;
        if (text.starts_with(formattext::ByteOrderMark)) text.remove_prefix(formattext::ByteOrderMark.size());
        bool titled = false;
        while (!text.empty()) {
            const std::string_view line = nextLine(text);
            ++lineNumber_;
            if (!titled) {
                if (wordsOf(line).empty()) continue;
                if (!formattext::isClustalTitle(line)) return fail(Kind::ClustalNoTitle);
                titled = true;
                continue;
            }
            if (!takeLine(line)) return problem_;
        }
        // The last block may end with the text instead of a blank line, so its row count is
        // checked here.
        if (!endBlock()) return problem_;
        if (dataset_.sequences.empty()) return fail(Kind::ClustalNoSequences);
        return finish();
    }

private:
    const std::array<char, 256>& cells_;
    bool protein_;

    bool takeLine(std::string_view line) {
        using Kind = ReadProblem::Kind;
        // Must come before the test of line.front(), which needs a line that isn't empty. A line
        // of spaces alone ends the block too.
        if (wordsOf(line).empty()) return endBlock();
        if (isBlank(line.front())) return true;  // conservation marks
        const auto words = wordsOf(line);
        if (words.size() < 2 || words.size() > 3 || (words.size() == 3 && !allDigits(words[2])))
            return failed(Kind::ClustalRowWords);
        // The row's position in its block is the taxon's index, so the lines of conservation
        // marks, which return earlier, must not advance it.
        const std::size_t taxon = row_++;
        if (firstBlock_) {
            if (!names_.insert(std::string(words[0])).second)
                return failed(Kind::ClustalNameTwice, {std::string(words[0])});
            dataset_.names.emplace_back(words[0]);
            dataset_.sequences.emplace_back();
        } else if (taxon >= dataset_.names.size() || dataset_.names[taxon] != words[0]) {
            if (taxon >= dataset_.names.size())
                return failed(Kind::ClustalMoreRows, {}, {static_cast<std::int64_t>(dataset_.names.size())});
            return failed(Kind::ClustalOtherTaxon, {dataset_.names[taxon], std::string(words[0])});
        }
        return append(dataset_.sequences[taxon], words[1]);
    }

    bool append(std::string& sequence, std::string_view cells) {
        const std::size_t from = sequence.size();
        sequence.resize(from + cells.size());
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
            const char cell = cells_[static_cast<unsigned char>(cells[i])];
            if (cell == 0)
                return failed(protein_ ? ReadProblem::Kind::ClustalNotResidue : ReadProblem::Kind::ClustalNotNucleotide, {},
                              {static_cast<unsigned char>(cells[i])});
            sequence[from + i] = cell;
        }
        return true;
    }

    bool endBlock() {
        // Repeated blank lines, and those between the title and the first row, change nothing.
        // Without this, firstBlock_ would be cleared before any name is known and the first row
        // would be refused as one too many.
        if (row_ == 0) return true;
        if (row_ < dataset_.names.size())
            return failed(ReadProblem::Kind::ClustalShortBlock, {},
                          {static_cast<std::int64_t>(row_), static_cast<std::int64_t>(dataset_.names.size())});
        firstBlock_ = false;
        row_ = 0;
        return true;
    }

    Result<Dataset, ReadProblem> finish() {
        auto& d = dataset_;
        d.taxonCount = static_cast<std::int32_t>(d.sequences.size());
        d.length = static_cast<std::int64_t>(d.sequences.front().size());
        // Judged from the letter table, not the sequences; when true, firstNonDnaLetter skips its
        // search.
        d.dnaLettersOnly = givesDnaLettersOnly(cells_);
        for (std::size_t i = 1; i < d.sequences.size(); ++i)
            if (d.sequences[i].size() != d.sequences.front().size())
                return ReadProblem{ReadProblem::Kind::ClustalUnequalRows, d.path, 0, {d.names[i], d.names.front()},
                                   {static_cast<std::int64_t>(d.sequences[i].size()), d.length}};
        return std::move(d);
    }

    Result<Dataset, ReadProblem> fail(ReadProblem::Kind kind) {
        failed(kind);
        return problem_;
    }
    // Returns false so that a caller can store the problem and stop in one statement. For a short
    // block the line number is that of the line that ended it, or the last line of the text.
    bool failed(ReadProblem::Kind kind, std::vector<std::string> words = {}, std::vector<std::int64_t> counts = {}) {
        problem_ = ReadProblem{kind, dataset_.path, static_cast<std::int64_t>(lineNumber_), std::move(words), std::move(counts)};
        return false;
    }

    Dataset dataset_;
    std::unordered_set<std::string> names_;
    std::size_t lineNumber_ = 0;
    std::size_t row_ = 0;  // rows of the block being read
    bool firstBlock_ = true;
    ReadProblem problem_;
};

}  // namespace

Result<Dataset, ReadProblem> parseClustal(std::string_view text, const std::string& path, DataType dataType) {
    return ClustalParser(path, dataType).parse(text);
}

}  // namespace trevask
