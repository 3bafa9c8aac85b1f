/*
 * Turns failures that are described as data into the texts a user reads. Readers and writers hand
 * over a ReadFailure, a WriteProblem or an Error; the functions here choose the wording by its
 * kind and return a Refusal or a plain string, leaving it to the caller to show it. Two functions,
 * sameNames and emptyName, look through a dataset's names themselves and return a refusal only
 * when they find something. Indices arrive 0-based and are printed 1-based. The one piece of
 * shared state is a per-thread flag that picks menu or command-line wording. The last functions
 * rearrange finished texts so that a file's name stands apart from its folder.
 */
#include "core/refusal.h"

#include <cstdio>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "gaps/coding.h"
#include "nexus/nexus_names.h"
#include "platform/ascii.h"
#include "platform/short_text.h"
#include "writers/program_checks.h"
#include "writers/writer_list.h"

namespace trevask {
namespace {

// Names as NEXUS readers match them: ASCII letters of either case are one letter.
struct NameHash {
    // FNV-1a over the lower-cased bytes. Lower-casing has to match what NameEqual does: two names
    // that compare equal must hash alike, or firstTwins would probe past the twin without
    // comparing it. "Homo" and "HOMO" give one hash.
    std::size_t operator()(std::string_view name) const {
        std::size_t hash = 14695981039346656037ULL;
        for (const char c : name) hash = (hash ^ static_cast<unsigned char>(asciiLower(c))) * 1099511628211ULL;
        return hash;
    }
};
struct NameEqual {
    // The four-iterator form of std::equal also compares the lengths, so "Homo" and "Homo_1"
    // differ and neither range is read past its end.
    bool operator()(std::string_view a, std::string_view b) const {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](char x, char y) { return asciiLower(x) == asciiLower(y); });
    }
};

// Takes the 0-based index and shows it 1-based: taxon(0, "Homo") gives "taxon 1 (Homo)".
std::string taxon(std::size_t i, const std::string& name) {
    return "taxon " + std::to_string(i + 1) + " (" + shortText(name) + ")";
}

}  // namespace

Refusal noDatasets() { return {"no datasets are listed: add at least one dataset file", {}, {}}; }

Refusal outputIsDataset(const std::string& output) {
    return {"the output file is one of the listed datasets, which it would overwrite: " + shortText(output), {}, {}};
}

Refusal outputIsPartitionFile(const std::string& output) {
    return {"the output file is the partition file of the run, which it would overwrite: " + shortText(output), {}, {}};
}

namespace {

// Letters that only amino acids are written with, as a reader of DNA names what it
// found: NCL's "Invalid state specified "L"" and "Illegal state code "L"", our readers'
// "found 'L'", or a block of protein data.
bool isAminoAcidLetter(char c) { return c != '\0' && std::string_view("EFIJLOPQZefijlopqz").find(c) != std::string_view::npos; }

// Works on the finished text rather than on the problem's kind, because NCL's own messages reach
// this code only as text. A change to the wording " holds protein data;" in matrixText, or to
// "found '" in the Clustal texts, would silently switch this hint off.
std::string aminoAcidHint(const std::string& text) {
    if (text.find(" holds protein data;") != std::string::npos)
        return "; to code amino acids, use --datatype protein";
    // Each lead ends in the quote that opens the letter, and lead.back() is compared with the
    // character after the letter, so only a single quoted letter counts. In "found 'L'" the letter
    // is L and the next character is the closing quote, which gives the hint; "found 'Leu'" has an
    // e there and gives none.
    for (const std::string_view lead : {"state specified \"", "state code \"", "found '"}) {
        const std::size_t at = text.find(lead);
        // Both the letter and the quote after it must lie inside the text before they are indexed.
        // Only the first occurrence of a lead is looked at.
        if (at == std::string::npos || at + lead.size() + 1 >= text.size()) continue;
        const char letter = text[at + lead.size()];
        if (text[at + lead.size() + 1] == lead.back() && isAminoAcidLetter(letter))
            return std::string("; '") + letter +
                   "' is a letter that no DNA holds (E F I J L O P Q Z): the file holds amino acids, to be coded with "
                   "--datatype protein";
    }
    return {};
}

// A digit where a sequence was expected in a PHYLIP or Clustal file, which declare no
// data type: the states of a matrix of morphology or of restriction sites (0/1). (In a
// NEXUS matrix of DNA a digit is as often a bare name that NEXUS splits: "uce-553_a".)
std::string digitHint(const std::string& text) {
    // Two independent signs: NCL's phrase alone is enough, while the Clustal text needs one digit
    // between single quotes, as in "found '0'".
    bool digit = text.find("Number encountered") != std::string::npos;  // NCL's PHYLIP reader
    const std::string_view lead = "found '";                             // ours of Clustal
    if (const std::size_t at = text.find(lead); at != std::string::npos && at + lead.size() + 1 < text.size()) {
        const char c = text[at + lead.size()];
        digit = digit || (c >= '0' && c <= '9' && text[at + lead.size() + 1] == '\'');
    }
    if (!digit) return {};
    return "; digits are the states of morphological or restriction-site (0/1) data, which cannot be coded: only "
           "DNA, RNA or nucleotide sequences, or amino acids with --datatype protein";
}

}  // namespace

namespace {

// NCL's message on one line.
std::string oneLine(std::string text) {
    // Line breaks become blanks one for one, so blanks inside the text may double, and only those
    // at the end are taken off. NCL's messages can span lines, while a refusal is meant to read as
    // one line.
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Keeps the low eight bits of the count, so any value yields two digits: 45 is 0x2D, since 45 >> 4
// is 2 and 45 & 15 is 13, the digit D.
std::string hexByte(std::int64_t value) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(value);
    return std::string("0x") + Hex[byte >> 4] + Hex[byte & 15];
}

// A cell of a Clustal row as its problem shows it: quoted when it prints, else its value.
std::string clustalCell(std::int64_t value) {
    const auto byte = static_cast<unsigned char>(value);
    // The blank, 0x20, is left out of the printing range on purpose of legibility: it shows as
    // "the byte 0x20" instead of as an empty-looking pair of quotes. Bytes from 0x7F up are shown
    // by value too.
    if (byte > 0x20 && byte < 0x7F) return std::string("'") + static_cast<char>(byte) + "'";
    return "the byte " + hexByte(value);
}

const char* dataText(ReadProblem::Data data) {
    switch (data) {
        case ReadProblem::Data::Nucleotide: return "nucleotide data";
        case ReadProblem::Data::Standard: return "standard (morphological) data";
        case ReadProblem::Data::Protein: return "protein data";
        case ReadProblem::Data::Continuous: return "continuous data";
        case ReadProblem::Data::Codon: return "codon data";
        case ReadProblem::Data::Mixed: return "mixed data types";
        // Leaves the switch for the text below it, which also serves a value outside the
        // enumeration.
        case ReadProblem::Data::Unknown: break;
    }
    return "data of an unknown type";
}

// A line of a RAxML-style partition file: what is wrong with it.
std::string partitionLineText(const ReadProblem& p) {
    using Kind = ReadProblem::Kind;
    // An empty result means that the kind is not one of these; problemText relies on that to try
    // the next helper. A kind added here therefore needs a non-empty text. The texts leave out the
    // file and the line, which problemText puts in front.
    switch (p.kind) {
        case Kind::PartitionStride:
            return "the strided range " + p.word(0) +
                   " selects codon positions; a gap runs over neighbouring columns, so code genes, not codon "
                   "positions: give each gene one range (or a list of ranges) without \\";
        case Kind::PartitionNotARange:
            return "expected a column range such as 1-500 or a column such as 7, found '" + p.word(0) + "'";
        case Kind::PartitionRangeBackwards: return "the range " + p.word(0) + " ends before it starts";
        case Kind::PartitionNoEquals: return "expected a line such as 'DNA, gene1 = 1-500'";
        case Kind::PartitionNotOneName: return "expected one name before '=', found '" + p.word(0) + "'";
        case Kind::PartitionNoRanges: return "expected column ranges after '=' for " + p.word(0);
        case Kind::PartitionTwice:
            return "the partition " + p.word(0) + " is already defined on line " + std::to_string(p.count(0));
        default: return {};
    }
}

// A set written as a NEXUS command: what is wrong with it.
std::string nexusSetText(const ReadProblem& p) {
    using Kind = ReadProblem::Kind;
    // The order of the words depends on the kind: SetNotARange carries the set first and the text
    // found second, while SetRangeBackwards carries the range first and the set second. Code that
    // fills in a problem has to follow the order used here.
    switch (p.kind) {
        case Kind::SetNoEquals: return "expected '=' in the " + p.word(0) + " " + p.word(1);
        case Kind::SetNoName: return "expected a name before '=' in a " + p.word(0);
        case Kind::SetDefinedTwice: return "the charset " + p.word(0) + " is defined twice; give each charset one definition";
        case Kind::SetNoSubsetCount: return "expected 'N:' in the partition " + p.word(0);
        case Kind::SetNoSubsetName: return "expected 'NAME: columns' in the charpartition " + p.word(0);
        case Kind::SetEmpty: return "the set " + p.word(0) + " holds no column";
        case Kind::SetStride:
            return "the set " + p.word(0) + " selects columns at a stride (" + p.word(1) +
                   ", codon positions); a gap runs over neighbouring columns, so code genes, not codon positions: give "
                   "each gene a set of its own columns";
        case Kind::SetNotARange:
            return "expected a column range such as 1-500 or the name of a charset in the set " + p.word(0) +
                   ", found '" + p.word(1) + "'";
        case Kind::SetRangeBackwards: return "the range " + p.word(0) + " of the set " + p.word(1) + " ends before it starts";
        default: return {};
    }
}

// The sets of a matrix: against its columns, or as NCL read them.
std::string charsetText(const ReadProblem& p) {
    using Kind = ReadProblem::Kind;
    // Unlike the partition and set texts, these name the file themselves and start with "ERROR: ",
    // so problemText returns them as they stand. Kinds that are not about a matrix's charsets give
    // the empty string.
    const std::string& path = p.path;
    switch (p.kind) {
        case Kind::CharsetEmpty: return "ERROR: the charset " + p.word(0) + " of " + path + " holds no column";
        case Kind::CharsetPastEnd:
            return "ERROR: the charset " + p.word(0) + " reaches column " + std::to_string(p.count(0)) + ", but " + path +
                   " has " + std::to_string(p.count(1)) + " columns";
        case Kind::CharsetColumnTwice:
            return "ERROR: the charset " + p.word(0) + " of " + path + " holds column " + std::to_string(p.count(0)) +
                   " twice";
        case Kind::CharsetsOverlap:
            return "ERROR: the charsets " + p.word(0) + " and " + p.word(1) + " of " + path + " overlap at column " +
                   std::to_string(p.count(0)) + "; a column can belong to one dataset only";
        case Kind::NoCharsetsToSplit:
            return "ERROR: " + path +
                   " defines no charsets to split by: --split takes the charsets of a NEXUS SETS, ASSUMPTIONS or "
                   "MRBAYES block; for other files give them with --partitions FILE";
        case Kind::CharsetUnread:
            // The line number and NCL's message are joined before oneLine, so that line breaks and
            // trailing blanks in the message do not end up in front of the closing bracket.
            return "ERROR: a charset of " + path + " cannot be read (" +
                   oneLine("line " + std::to_string(p.line) + ": " + p.message) +
                   "); a name that holds '-' or other NEXUS punctuation must be quoted, as in CHARSET 'uce-1' = 1-500;";
        case Kind::CharsetDefinedTwice:
            return "ERROR: the charset " + p.word(0) + " of " + path + " is defined twice; give each charset one definition";
        case Kind::CharsetStride:
            return "ERROR: the charset " + p.word(0) + " of " + path + " selects columns at a stride of " +
                   std::to_string(p.count(0)) +
                   " (codon positions); a gap runs over neighbouring columns, so code genes, not codon positions: give "
                   "each gene a charset of its own columns, or list the genes in a partition file for --partitions";
        default: return {};
    }
}

// A NEXUS or PHYLIP file as NCL reads it, and the bounds checked before.
std::string matrixText(const ReadProblem& p) {
    using Kind = ReadProblem::Kind;
    const std::string lead = "ERROR: " + p.path;
    // The file's size follows the counts that were promised, so its index depends on how many
    // there are. PromisesTaxa with the counts 1000 and 200 reads "promises 1000 taxa, more than
    // its 200 bytes can hold"; PromisesTaxaOfChars has taxa, characters and then bytes, hence
    // index 2.
    const std::string more = ", more than its " + std::to_string(p.count(p.kind == Kind::PromisesTaxa ? 1 : 2)) +
                             " bytes can hold";
    switch (p.kind) {
        case Kind::Ncl:
            // A line of 0 or less means that none is known, and it is left out. A word is present
            // only when the trouble comes from a row's name that NCL split at its punctuation;
            // nexusName then shows the quoted form that the user can copy into the file.
            // cannotReadDataset uses the same sign to hold back its hints.
            return lead + (p.line > 0 ? ": line " + std::to_string(p.line) : std::string()) + ": " + oneLine(p.message) +
                   (p.words.empty() ? std::string()
                                    : "; the row's name " + p.word(0) +
                                          " holds NEXUS punctuation, which ends a name written bare: write it quoted (" +
                                          nexusName(p.word(0)) + ")");
        case Kind::NclOutOfMemory: return lead + ": NCL ran out of memory reading it; is it an alignment in the format detected?";
        case Kind::NoMatrix: return lead + " holds no DATA or CHARACTERS block, so no sequences to code";
        case Kind::SeveralMatrices:
            return "ERROR: " + shortText(p.path) + " holds " + std::to_string(p.count(0)) +
                   " character blocks; only one matrix per file can be coded: put each in a file of its own";
        case Kind::NotProtein:
            return lead + " holds " + dataText(p.data) + "; with --datatype protein only protein data can be coded";
        case Kind::NotNucleotide: return lead + " holds " + dataText(p.data) + "; only DNA, RNA or nucleotide data can be coded";
        case Kind::NoValidCell:
            return lead + ": taxon " + p.word(0) + " has no valid character at column " + std::to_string(p.count(0)) +
                   " of " + std::to_string(p.count(1));
        case Kind::MatrixMismatch: return lead + ": the matrix read does not match its block";
        case Kind::Unreadable: return p.path + ": cannot be read";
        case Kind::MatrixTooLarge:
            // The same bound as for PromisesTaxaOfChars, but told with the line where the matrix
            // declares its size, when that is known.
            return lead + (p.line > 0 ? ": line " + std::to_string(p.line) : std::string()) + ": the matrix promises " +
                   std::to_string(p.count(0)) + " taxa of " + std::to_string(p.count(1)) +
                   " characters, more than the file's " + std::to_string(p.count(2)) + " bytes can hold";
        case Kind::PhylipNoHeader:
            return lead + ": expected the numbers of taxa and characters that start a PHYLIP file, found none in its "
                          "first " + std::to_string(p.count(0)) + " KiB";
        case Kind::PromisesTaxaOfChars:
            return lead + " promises " + std::to_string(p.count(0)) + " taxa of " + std::to_string(p.count(1)) +
                   (p.count(1) == 1 ? " character" : " characters") + more;
        case Kind::PromisesTaxa: return lead + " promises " + std::to_string(p.count(0)) + " taxa" + more;
        case Kind::RefusedByte:
            // 0xFF gets a wording of its own because it points to a file that is not text at all;
            // other refused bytes are blamed on the ASCII reading of PHYLIP files, so the advice
            // differs.
            return lead + ": line " + std::to_string(p.line) + ": the byte " + hexByte(p.count(0)) +
                   (p.count(0) == 0xFF ? " is no text character; expected a text file"
                                       : " is not ASCII; PHYLIP files are read as ASCII text");
        case Kind::UnseenRefusedByte: return lead + ": holds a byte that is no text character";
        case Kind::TooManyBlocks:
        case Kind::TooManyCharsets:
            // Both limits share one sentence: count(0) is the limit and the line is where the
            // first block or charset beyond it starts.
            return "ERROR: " + shortText(p.path) + " holds more than " + std::to_string(p.count(0)) +
                   (p.kind == Kind::TooManyBlocks ? " blocks" : " charsets") + " (the next on line " +
                   std::to_string(p.line) + "), more than any dataset file holds";
        case Kind::StreamNul:
            return "ERROR: " + shortText(p.path) + " holds a NUL byte (byte " + std::to_string(p.count(0)) +
                   "), which no text dataset read from a device or pipe holds";
        case Kind::StreamLongFirstLine:
            return "ERROR: " + shortText(p.path) + ": the first line runs past " + std::to_string(p.count(0)) +
                   " MiB with no line end and no taxon name ('>'): no dataset starts so";
        default: return {};
    }
}

// A line of a Clustal file: what is wrong with it.
std::string clustalLineText(const ReadProblem& p) {
    using Kind = ReadProblem::Kind;
    switch (p.kind) {
        case Kind::ClustalNoTitle: return "expected a Clustal title line (CLUSTAL, MUSCLE, PROBCONS, MSAPROBS or Kalign ...) first";
        case Kind::ClustalNoSequences: return "holds no sequences after its CLUSTAL line";
        case Kind::ClustalRowWords: return "expected a name, its sequence and at most a residue count";
        case Kind::ClustalNameTwice: return "the name " + p.word(0) + " is listed twice in the first block";
        case Kind::ClustalMoreRows: return "the block holds more rows than the " + std::to_string(p.count(0)) + " taxa";
        case Kind::ClustalOtherTaxon: return "expected taxon " + p.word(0) + ", as in the first block, found " + p.word(1);
        case Kind::ClustalNotNucleotide:
            return "expected a nucleotide, an IUPAC code, '-' or '?', found " + clustalCell(p.count(0));
        case Kind::ClustalNotResidue: return "expected a residue letter, '-' or '?', found " + clustalCell(p.count(0));
        case Kind::ClustalShortBlock:
            return "the block before holds " + std::to_string(p.count(0)) + " of the " + std::to_string(p.count(1)) +
                   " taxa";
        default: return {};
    }
}

}  // namespace

// Chooses the wording by elimination. Kinds with a layout of their own are answered in the switch;
// then each helper is asked in turn and returns an empty string for a kind that it does not know.
// matrixText comes last and its answer is returned even when empty, so a kind that no helper
// handles yields an empty message.
std::string problemText(const ReadProblem& p) {
    using Kind = ReadProblem::Kind;
    switch (p.kind) {
        case Kind::PartitionNone:
            return p.path + ": holds no partition; expected lines such as 'DNA, gene1 = 1-500'";
        case Kind::PartitionFileNoCharsets:
            return "the partition file " + p.path +
                   " defines no charsets: expected CHARSET NAME = 1-500; lines in a SETS block, or RAxML-style lines "
                   "such as 'DNA, gene1 = 1-500'";
        case Kind::ClustalUnequalRows:
            return "ERROR: " + p.path + ": taxon " + p.word(0) + " has " + std::to_string(p.count(0)) + " characters, " +
                   p.word(1) + " " + std::to_string(p.count(1)) + "; expected rows of one length";
        default: break;
    }
    // No "ERROR: " in front here, nor on the two partition texts in the switch above:
    // cannotReadPartitions adds it. The matrix and Clustal texts carry their own.
    if (std::string why = partitionLineText(p); !why.empty())
        return p.path + ": line " + std::to_string(p.line) + ": " + why;
    // The same set problems come from a partition file and from a MRBAYES block inside a dataset.
    // Only the second is given its lead here, since it is a dataset that fails to read.
    if (std::string why = nexusSetText(p); !why.empty())
        return (p.inMrBayesBlock ? "ERROR: the MRBAYES block of " : "") + p.path + ": " + why;
    if (std::string why = clustalLineText(p); !why.empty())
        return "ERROR: " + p.path + ": line " + std::to_string(p.line) + ": " + why;
    if (std::string text = charsetText(p); !text.empty()) return text;
    return matrixText(p);
}

std::string linesRunTogether(const std::string& path) {
    return "warning: the lines of " + shortText(path) +
           " end in a carriage return alone (old Mac OS line ends), which the reader drops, so that each name runs "
           "on into the lines after it: save the file with LF or CR LF line ends";
}

// The spans are printed as given, so they must already be 1-based with both ends included. The
// spans 3 to 3 and 10 to 20 give "columns 3, 10-20 ... are"; an empty list gives an empty string,
// which means that there is nothing to warn about.
std::string columnsLeftOut(const std::string& path, const std::vector<ColumnSpan>& left) {
    if (left.empty()) return {};
    std::string columns;
    for (const ColumnSpan& r : left) {
        if (!columns.empty()) columns += ", ";
        columns += std::to_string(r.first);
        if (r.last != r.first) columns += "-" + std::to_string(r.last);
    }
    // The singular needs one span and that span one column wide: 3 to 3 alone reads "column 3 ...
    // is", while 10 to 20 alone is still plural.
    const bool one = left.size() == 1 && left[0].first == left[0].last;
    return std::string(one ? "warning: column " : "warning: columns ") + columns + " of " + path +
           (one ? " is" : " are") + " in no charset and " + (one ? "is" : "are") + " left out";
}

Refusal cannotReadDataset(const std::string& path, std::size_t j, const ReadFailure& failure) {
    // Three outcomes: a file that was read but makes no sense is worded by problemText, one that
    // failed while being read gets the system's reason, and one that could not be opened falls
    // through to the not-found text at the end.
    if (failure.kind == ReadFailure::Kind::Malformed) {
        const std::string text = problemText(failure.problem);
        // The cells of a split name are no sign of amino acids.
        const bool protein = failure.problem.readAsProtein ||
                             failure.problem.kind == ReadProblem::Kind::ClustalNotResidue ||
                             (failure.problem.kind == ReadProblem::Kind::Ncl && !failure.problem.words.empty());
        // The hints are looked for in the full text and added after shortWords, so shortening can
        // neither hide the letter they search for nor cut off the advice. They are dropped for
        // data already read as protein, where advice to use --datatype protein would mislead.
        return {shortWords(text) + (protein ? std::string() : aminoAcidHint(text) + digitHint(text)), {}, {}};
    }
    if (failure.kind != ReadFailure::Kind::CannotOpen)
        return {"cannot read the dataset " + shortText(path) + ": " + systemReason(failure.error), {}, {}};
    // The message stays the fixed text and the path goes into the subject, which lets a window lay
    // out the two apart. An empty path would show as nothing, so it is named by its place in the
    // list: j = 0 gives "an empty path as dataset 1".
    Refusal notFound{FileNotFoundText, path.empty() ? "an empty path as dataset " + std::to_string(j + 1) : shortText(path),
                     {}};
    if (failure.error.code != ENOENT) notFound.reason = systemReason(failure.error);  // there, but not to be opened
    return notFound;
}

Refusal outOfMemory(const std::string& path) {
    return {"out of memory while reading and coding the dataset " + shortText(path), {}, {}};
}

Refusal outOfMemoryAssembling(const std::string& output) {
    return {"out of memory while assembling the output file " + shortText(output), {}, {}};
}

Refusal noTaxa(const std::string& path) {
    return {"ERROR: no taxa were found in " + shortText(path) + ": no name starts with '>'", {}, {}};
}

namespace {

// Digits only: an empty word, a sign or a decimal point makes it false. The number is not
// converted, so its length does not matter and nothing can overflow.
bool wholeNumber(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What the first line of a file without taxa shows, and what was expected instead.
std::string looksLike(const Dataset& dataset) {
    // Judges the first line from the most telling sign to the least: control characters, then lone
    // carriage returns, then a PHYLIP header with extra words, then the general text. The first
    // must come before the line is quoted, so that control characters are not put into a message.
    // An empty line tells nothing and adds nothing.
    const std::string& line = dataset.firstLine;
    if (line.empty()) return {};
    // The cast matters where char is signed: bytes from 0x80 up would be negative, hence below
    // 0x20, and a line with accented letters in UTF-8 would be called binary.
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; };
    if (std::any_of(line.begin(), line.end(), control)) return "; it holds binary data, not text";
    const std::string shown = "'" + shortText(line) + "'";
    if (dataset.crLineEnds)
        return "; its lines end in a carriage return alone (old Mac OS line ends), which joins them into one "
               "starting " + shown + ": save it with LF or CR LF line ends";
    const std::size_t blank = line.find(' ');
    // With no first blank the search starts at npos and finds nothing, so the +1 is not applied to
    // npos, which would wrap to 0.
    const std::size_t second = line.find(' ', blank == std::string::npos ? blank : blank + 1);
    // Needs two numbers and a second blank after them. For "5 100 I" the blanks are at 1 and 5,
    // the words are "5" and the three characters from index 2, "100", so the line is taken for a
    // long header. Plain "5 100" has no second blank and gets the general text.
    if (blank != std::string::npos && second != std::string::npos && wholeNumber(line.substr(0, blank)) &&
        wholeNumber(line.substr(blank + 1, second - blank - 1)))
        return "; it starts with " + shown +
               ", a PHYLIP header with more than the numbers of taxa and characters (as PAML writes); a PHYLIP "
               "file starts with those two numbers alone";
    return "; it starts with " + shown +
           ", where a FASTA name ('>NAME'), #NEXUS, a PHYLIP header (the numbers of taxa and characters) or a "
           "Clustal title (CLUSTAL ...) was expected";
}

}  // namespace

Refusal noTaxa(const Dataset& dataset) {
    // Starts from the text for a bare path and adds what the first line shows; the addition begins
    // with its own "; " or is empty.
    Refusal refusal = noTaxa(dataset.path);
    refusal.message += looksLike(dataset);
    return refusal;
}

namespace {

// The first pair of taxa, in file order, whose names match: the earlier one and the later.
// An open table of the names' hashes and indices, twice as large as the names, so that
// 100,000 names cost no allocation each (a map of nodes took 50 ms for them).
std::optional<std::pair<std::size_t, std::size_t>> firstTwins(const std::vector<std::string>& names) {
    // The hash is kept beside the index so that most unequal names in a probe are told apart
    // without reading the names themselves.
    struct Slot {
        std::uint64_t hash = 0;
        std::size_t taxon = 0;  // index + 1; 0 for an empty slot
    };
    // The size is a power of two, so that & (size - 1) is the remainder, and at least twice the
    // number of names, so that an empty slot is left to end each probe. 5 names use 16 slots, 9
    // names use 32 and 100,000 use 262,144.
    std::size_t size = 16;
    while (size < 2 * names.size()) size *= 2;
    std::vector<Slot> slots(size);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::uint64_t hash = NameHash{}(names[i]);
        // Folds the high bits into the low ones, since the mask keeps only the low bits of the
        // hash.
        std::size_t at = (hash ^ (hash >> 29)) & (size - 1);
        // Linear probing that wraps at the end of the table. Nothing is ever removed, so reaching
        // an empty slot proves that no earlier name matches this one.
        for (; slots[at].taxon != 0; at = (at + 1) & (size - 1)) {
            const std::size_t earlier = slots[at].taxon - 1;
            // The hash only saves time; the comparison of the names decides, so a collision of
            // hashes cannot report false twins. The pair returned is the one completed first: for
            // A, B, b, a it is B and b (1 and 2), not A and a (0 and 3).
            if (slots[at].hash == hash && NameEqual{}(names[earlier], names[i])) return std::pair(earlier, i);
        }
        slots[at] = Slot{hash, i + 1};
    }
    return std::nullopt;
}

}  // namespace

namespace {

// The description dropped from taxon i's name line, when it had one.
const std::string* descriptionOf(const Dataset& dataset, std::size_t i) {
    // A binary search, which needs the descriptions sorted by taxon index. The pointer leads into
    // the dataset, so it holds only as long as the dataset and its descriptions stay unchanged;
    // null means that no words were dropped.
    const auto& all = dataset.descriptions;
    const auto at = std::lower_bound(all.begin(), all.end(), i, [](const auto& d, std::size_t t) { return d.first < t; });
    return at != all.end() && at->first == i ? &at->second : nullptr;
}

// Twins named by the first words of longer name lines: the lines, and the choice that names by them.
std::string twinLines(const Dataset& dataset, std::size_t first, std::size_t later) {
    const std::string* a = descriptionOf(dataset, first);
    const std::string* b = descriptionOf(dataset, later);
    // When neither line had words after the name, the names are all there is to show, and naming
    // the taxa by whole lines would not tell them apart.
    if (!a && !b) return {};
    const auto line = [&](std::size_t i, const std::string* words) {
        // The line is put together again from the name and the dropped words, with one blank
        // between them. It is shortened as a whole, after the '>' is added.
        return "'" + shortText(">" + dataset.names[i] + (words ? " " + *words : std::string())) + "'";
    };
    return "; their name lines are " + line(first, a) + " and " + line(later, b) +
           ", named by their first words: --fasta-names line names each taxon by its whole line";
}

}  // namespace

// Returns nullopt when all names differ. Only the first pair is reported, even if there are more,
// and names that differ only in letter case count as the same.
std::optional<Refusal> sameNames(const Dataset& dataset) {
    const auto twins = firstTwins(dataset.names);
    if (!twins) return std::nullopt;
    const auto [first, later] = *twins;
    return Refusal{"ERROR: two taxa of " + shortText(dataset.path) +
                       " have the same name, which NEXUS readers refuse: " +
                       taxon(first, dataset.names[first]) + " and " + taxon(later, dataset.names[later]) +
                       twinLines(dataset, first, later),
                   {}, {}};
}

namespace {

// Why taxon i's name is empty. A name line that went on after a blank ("> Homo_sapiens
// cytb") holds no name either, since a name starts right at its '>'.
std::string whyEmpty(const Dataset& dataset, std::size_t i) {
    // Tells three cases apart: words dropped from the name line, words of the name line read as
    // sequence, and a bare '>'. Only the last gets the short text, because in the other two the
    // name can be repaired by removing a blank.
    const std::string* words = descriptionOf(dataset, i);
    const auto& onLine = dataset.sequenceOnNameLine;
    // The binary search needs sequenceOnNameLine in ascending order. A taxon found there has no
    // description, as its words went into the sequence, so the text below mentions the blank
    // without quoting any words.
    if (!words && !std::binary_search(onLine.begin(), onLine.end(), i))
        return " (a '>' with nothing after it), which NEXUS readers cannot read";
    return std::string(" (its name line has a blank after the '>'") +
           (words ? ", and '" + shortText(*words) + "' after it" : std::string()) +
           "), which NEXUS readers cannot read: write the name right after the '>' ('>Homo_sapiens'), or name the "
           "taxa by their whole name lines with --fasta-names line";
}

}  // namespace

// Reports the first empty name only. Two empty names also match each other in firstTwins, so this
// check has to come before sameNames if such a file is to get the more helpful text.
std::optional<Refusal> emptyName(const Dataset& dataset) {
    for (std::size_t i = 0; i < dataset.names.size(); ++i)
        if (dataset.names[i].empty())
            return Refusal{"ERROR: taxon " + std::to_string(i + 1) + " of " + shortText(dataset.path) +
                               " has an empty name" + whyEmpty(dataset, i),
                           {}, {}};
    return std::nullopt;
}

namespace {

// One flag for each thread, so a window's run does not change the texts that another thread
// builds. It must be set on the thread that words the refusal, not merely on the one that asked
// for the run.
thread_local bool menuWording = false;

// The choice that matches taxa by name, as the user's front end offers it.
std::string matchNamesChoice() { return menuWording ? "Action > Match taxa by name" : "--match-names"; }

}  // namespace

// Remembers the earlier state instead of assuming false, so that guards can nest: an inner guard
// stores true and puts true back, and the outer one then restores false. A guard has to end on the
// thread where it began, since the flag belongs to that thread.
MenuWording::MenuWording() : before_(menuWording) { menuWording = true; }

MenuWording::~MenuWording() { menuWording = before_; }

// Fills three separate fields: the fixed text as the message, the file as the subject and the way
// out as the hint. Its wording follows the thread's flag at the moment of this call, not when the
// text is shown.
Refusal taxaVary(const std::string& path) {
    return {TaxaVaryText, shortText(path), {},
            "to match the taxa of the datasets by name, coding those that a dataset lacks as unknown, "
            "use " + matchNamesChoice()};
}

// A warning and not a refusal: the run goes on with the first dataset's name for this row. The
// position is 0-based and is shown as position + 1.
std::string namesDifferByPosition(const std::string& path, std::size_t position, const std::string& here,
                                  const std::string& first) {
    return "warning: taxon " + std::to_string(position + 1) + " of " + shortText(path) + " is " + shortText(here) +
           ", but " + shortText(first) + " in the first dataset; taxa are matched by position, so its rows are "
           "labelled " + shortText(first) + " (" + matchNamesChoice() + " matches taxa by name)";
}

Refusal namesDifferInCase(const Dataset& dataset, std::size_t i, const std::string& known) {
    return {"ERROR: " + taxon(i, dataset.names[i]) + " of " + shortText(dataset.path) + " and the taxon " +
                shortText(known) + " of an earlier dataset differ in letter case only, which NEXUS readers take "
                "for one name: give them one spelling, or two names",
            {}, {}};
}

Refusal readTwiceNeedsAFile(const std::string& path) {
    return {"ERROR: " + shortText(path) + " is a pipe or a device, which gives its data once; taxa matched by name "
                "read every dataset twice (first for its taxa): save it to a file first",
            {}, {}};
}

Refusal taxaChanged(const std::string& path) {
    return {"ERROR: the taxa of " + shortText(path) + " changed while the run read it", {}, {}};
}

// The entries of `lacked` are indices into `names`, the taxa of the whole run, and not places in
// the dataset's own file. The text ends in a colon and a list, so it is meant for a dataset that
// lacks at least one taxon.
std::string lacksTaxa(const std::string& path, const std::vector<std::int32_t>& lacked,
                      const std::vector<std::string>& names) {
    constexpr std::size_t Shown = 5;
    std::string text = "note: " + shortText(path) + " lacks " + std::to_string(lacked.size()) + " of the " +
                       std::to_string(names.size()) + " taxa, coded as unknown ('?') for it: ";
    for (std::size_t i = 0; i < lacked.size() && i < Shown; ++i)
        text += (i == 0 ? "" : ", ") + shortText(names[static_cast<std::size_t>(lacked[i])]);
    // The count in front is the full one even when the names are cut: with 7 lacking taxa the text
    // says 7, lists five and ends in ", ..."; with exactly 5 it lists them all without the dots.
    return lacked.size() > Shown ? text + ", ..." : text;
}

// The taxon index and the column are both 0-based in the ForeignLetter; the taxon is raised by one
// inside taxon() and the column here. The index must be valid for the dataset's names, as it is
// not checked.
Refusal notDna(const Dataset& dataset, const ForeignLetter& letter) {
    return {"ERROR: " + taxon(letter.taxon, dataset.names[letter.taxon]) + " of " + shortText(dataset.path) +
                " holds '" + std::string(1, letter.letter) + "' at column " + std::to_string(letter.column + 1) +
                ", a letter that no DNA holds (E F I J L O P Q Z): if this is a protein alignment, code it with "
                "--datatype protein",
            {}, {}};
}

Refusal tooLargeToCode(const Dataset& dataset) {
    return {"ERROR: " + shortText(dataset.path) + " has " + std::to_string(dataset.length) + " columns and " +
                std::to_string(dataset.taxonCount) + " taxa; gaps can be coded in at most " +
                std::to_string(MaxCodedColumns) + " columns and " + std::to_string(MaxCodedTaxa) + " taxa",
            {}, {}};
}

Refusal outgroupTooLarge(std::int32_t outgroupCount, std::int32_t taxonCount, const std::string& path) {
    return {"ERROR: the outgroup of " + std::to_string(outgroupCount) + " taxa is larger than the number of taxa (" +
                std::to_string(taxonCount) + ") in " + shortText(path),
            {}, {}};
}

namespace {

// Words on a name line that were taken for the start of the sequence, as a cause of
// unequal lengths: said of taxon i or the first, when either had such words.
std::string wordsReadAsSequence(const Dataset& dataset, std::size_t i) {
    // A shorter or longer row may be the fault of either side of the comparison, so the taxon that
    // differs is looked up first and the first taxon, which sets the expected length, second. The
    // search needs the list in ascending order. For i = 0 the same taxon is merely looked up
    // twice.
    const auto& taxa = dataset.sequenceOnNameLine;
    for (const std::size_t t : {i, std::size_t{0}})
        if (std::binary_search(taxa.begin(), taxa.end(), t))
            return "; the words after the name on the name line of " + taxon(t, dataset.names[t]) +
                   " were read as sequence, since they hold only letters a sequence holds (with --fasta-names line "
                   "they are part of the name)";
    return {};
}

}  // namespace

// dataset.length serves as the first taxon's length, and the other number is taken from the
// sequence itself. So i should be the taxon whose length was found to differ.
Refusal unequalLengths(const Dataset& dataset, std::size_t i) {
    return {"ERROR: the sequences of " + shortText(dataset.path) + " are not all of the same length: " +
                taxon(i, dataset.names[i]) + " has " + std::to_string(dataset.sequences[i].size()) +
                " characters, the first taxon " + std::to_string(dataset.length) + wordsReadAsSequence(dataset, i),
            {}, {}};
}

// Each pair holds the name as it was written; the trimmed form is worked out again with
// trimTrailingX, so the note shows both. Unlike lacksTaxa it lists all the names, however many
// there are.
std::string namesTrimmed(const std::string& path, const std::vector<std::pair<std::size_t, std::string>>& trimmed) {
    std::string text = "note: the trailing 'x' was trimmed from " + std::to_string(trimmed.size()) +
                       (trimmed.size() == 1 ? " taxon name of " : " taxon names of ") + shortText(path) +
                       " (--keep-names keeps the names as written):";
    for (std::size_t k = 0; k < trimmed.size(); ++k) {
        const std::string& written = trimmed[k].second;
        text += (k == 0 ? " " : ", ") + shortText(written) + " -> " + shortText(trimTrailingX(written));
    }
    return text;
}

// problemText leaves the partition kinds without a lead, so "ERROR: " is added here. Failures to
// open and to read share one text, told apart by the system's reason.
Refusal cannotReadPartitions(const ReadFailure& failure) {
    if (failure.kind == ReadFailure::Kind::Malformed) return {"ERROR: " + shortWords(problemText(failure.problem)), {}, {}};
    return {"ERROR: cannot read the partition file " + shortText(failure.error.path) + ": " + systemReason(failure.error), {}, {}};
}

Refusal cannotWrite(const std::string& output, Error error) {
    return {"cannot write the output file " + shortText(output) + ": " + systemReason(error), {}, {}};
}

Refusal alsoNeedsAFile(const std::string& output) {
    return {"the files for other programs are named after the output file, which must be a file: " +
                shortText(output) + " is a device or pipe",
            {}, {}};
}

namespace {

// The byte as a message shows it: quoted when printable, else its code.
std::string shownByte(char c) {
    // Going through unsigned char keeps the code to two hex digits. A negative char would be
    // widened to an int and printed as eight, which would not fit the buffer; "byte 0xFF" takes
    // nine characters and its end mark.
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7F) return std::string("'") + c + "'";
    char code[16];
    std::snprintf(code, sizeof code, "byte 0x%02X", byte);
    return code;
}

// Falls back to the number alone when the index lies past the names, so a problem can still be
// worded when the caller has no list of names to give.
std::string writtenTaxon(std::size_t i, const std::vector<std::string>& names) {
    return "taxon " + std::to_string(i + 1) + (i < names.size() ? " (" + shortText(names[i]) + ")" : "");
}

// The programs whose files were asked for, as a message names them: "MrBayes and IQ-TREE".
std::string programsOf(const AlsoWrite& also) {
    // Collected in a fixed order, so the sentence does not depend on the order in which the user
    // asked for them.
    std::vector<const char*> chosen;
    if (also.mrbayes) chosen.push_back("MrBayes");
    if (also.raxmlNg) chosen.push_back("RAxML-NG");
    if (also.iqtree) chosen.push_back("IQ-TREE");
    std::string text;
    // Joins with commas and an "and" before the last: three programs give "MrBayes, RAxML-NG and
    // IQ-TREE", while two give "MrBayes and IQ-TREE", because the second is then also the last.
    for (std::size_t i = 0; i < chosen.size(); ++i)
        text += (i == 0 ? "" : i + 1 == chosen.size() ? " and " : ", ") + std::string(chosen[i]);
    return text.empty() ? "other programs" : text;
}

// A file that holds a dataset of the user's, which the run leaves as it is.
Refusal heldDataset(const WriteProblem& p) {
    // Formats other than the three tested are described as FASTA, so a new input format needs a
    // branch of its own here.
    const char* what = p.format == InputFormat::Phylip    ? "a PHYLIP dataset"
                       : p.format == InputFormat::Clustal ? "a Clustal dataset"
                       : p.format == InputFormat::Nexus   ? "a NEXUS file not written by Trevask"
                                                          : "a FASTA dataset";
    // `written` names a companion file whose absence is part of why the file counts as the user's
    // own; when it is empty that clause is left out.
    const std::string beside =
        p.written.empty() ? "" : " and no " + shortText(p.written) + " of an earlier run lies beside it";
    // Marked as a Request, which sets it apart from the default kind: the user can get through by
    // removing the file or choosing another name.
    return {std::string(p.output ? "the output file " : "the file ") + shortText(p.path) + " holds " + what + beside +
                ", so it is left as it is: remove it first to replace it",
            {}, {}, {}, Refusal::Kind::Request};
}

}  // namespace

// The fields of a WriteProblem change meaning with the kind. `path` is mostly the dataset, but for
// the kinds about files it is the file to be written, and `written` holds a name in some kinds and
// a second path in others. Anyone who adds a kind should settle both here and where the problem is
// made.
Refusal writeRefusal(const WriteProblem& p, const std::vector<std::string>& names, const AlsoWrite& also) {
    using Kind = WriteProblem::Kind;
    const std::string path = shortText(p.path);
    const std::string lead = "cannot write the files for " + programsOf(also) + ": ";
    switch (p.kind) {
        case Kind::EmptyName:
            return {lead + "taxon " + std::to_string(p.taxon + 1) + " of " + path + " has an empty name", {}, {}};
        case Kind::NamesAlike: {
            // The earlier taxon's written name is worked out again with portableName, since the
            // problem carries only the later one's. If that index lies past the names, the later
            // one's stands in and the text says that both are written alike.
            const std::string first = p.other < names.size() ? portableName(names[p.other]) : p.written;
            // Two ways to clash: the written names are identical, or they differ but are one name
            // to a reader that ignores case, such as "Homo_1" and "homo_1". Only the second needs
            // both names and the reason.
            const std::string written = first == p.written ? "would both be written as " + shortText(p.written)
                                                           : "would be written as " + shortText(first) + " and " +
                                                                 shortText(p.written) +
                                                                 ", which MrBayes and NEXUS readers take for one name";
            return {lead + writtenTaxon(p.other, names) + " and " + writtenTaxon(p.taxon, names) + " of " + path + " " +
                        written,
                    {}, {}};
        }
        case Kind::NameTooLong:
            // The length is that of `written`, the name as it would stand in the file, and not of
            // the dataset's own name, which writtenTaxon shows. The two can differ.
            return {"cannot write the MrBayes file: " + writtenTaxon(p.taxon, names) + " of " + path + " has " +
                        std::to_string(p.written.size()) + " characters; MrBayes reads names of at most " +
                        std::to_string(MrBayesNameLimit),
                    {}, {}};
        case Kind::RefusedDna:
            return {lead + path + ", " + writtenTaxon(p.taxon, names) + ", column " + std::to_string(p.column + 1) +
                        " holds " + shownByte(p.byte) +
                        ", which not all of MrBayes, RAxML-NG and IQ-TREE read as DNA "
                        "(all three read A C G T U R Y K M S W B D H V N, ? and -)",
                    {}, {}};
        case Kind::RefusedResidue:
            return {lead + path + ", " + writtenTaxon(p.taxon, names) + ", column " + std::to_string(p.column + 1) +
                        " holds " + shownByte(p.byte) +
                        ", which not all of MrBayes, RAxML-NG and IQ-TREE read as an amino acid "
                        "(all three read the twenty residues A C D E F G H I K L M N P Q R S T V W Y, X, ? and -)",
                    {}, {}};
        case Kind::NoCharacters:
            return {lead + path + " holds no characters", {}, {}};
        case Kind::IqtreeName:
            // Here `path` holds the name to be given to the files, not a dataset, and the byte is
            // the first thing to change in it. The lead with all the programs is left out, because
            // the other programs' files are not concerned.
            return {"cannot write the IQ-TREE files: their name " + path + " holds " + shownByte(p.byte) +
                        ", which IQ-TREE's partition file cannot name; choose an output name without ':', ';' and ','",
                    {}, {}};
        case Kind::IsDataset:
            // The same clash is worded differently for the main output and for a file beside it:
            // the user chose the first name directly, while the second follows from it and has to
            // be named.
            if (p.output) return outputIsDataset(p.path);
            return {"the file " + path + " is one of the listed datasets, which it would overwrite", {}, {}};
        case Kind::IsPartitionFile:
            if (p.output) return outputIsPartitionFile(p.path);
            return {"the file " + path + " is the partition file of the run, which it would overwrite", {}, {}};
        case Kind::StreamedFile:
            return {"cannot write " + path + ": the files for other programs must be files, not a device or pipe", {}, {}};
        case Kind::SameFile:
            // Two different names can lead to one file through a link, so the text gives both
            // paths; the second one is in `written`.
            return {"the files " + path + " and " + shortText(p.written) +
                        " of the run lead to one file, which cannot hold both: remove the link between them first",
                    {}, {}};
        case Kind::HoldsDataset:
            return heldDataset(p);
        case Kind::StreamedOutput: {
            // Reuses the text of alsoNeedsAFile and changes only the kind, so that a caller can
            // tell that the request for extra files is at fault and not the output itself.
            Refusal refused = alsoNeedsAFile(p.path);
            refused.kind = Refusal::Kind::RequestOfAlso;
            return refused;
        }
    }
    // Reached only by a kind without a case above. It still names the programs and the path, so
    // the refusal is not empty.
    return {lead + path, {}, {}};
}

// Says where the folder came from, as that tells the user what to change: the TMPDIR variable or,
// when it is not set, the folder used in its place. The output file is named too, since the user
// knows that one and not the temporary.
Refusal cannotWriteTemporary(const std::string& folder, bool fromTmpdir, const std::string& output, Error error) {
    return {"cannot write a temporary file in the folder " + shortText(folder) +
                (fromTmpdir ? " (TMPDIR)" : " (TMPDIR is not set)") + " for the output file " +
                shortText(output) + ": " + systemReason(error),
            {}, {}};
}

Refusal cannotReadBack(const std::string& output, Error error) {
    return {"cannot read back the output file " + shortText(output) + ": " + systemReason(error), {}, {}};
}

std::string epochRefused(long long latest) {
    return "SOURCE_DATE_EPOCH must be a whole number of seconds from 0 to " + std::to_string(latest) +
           " (the end of the year 9999)";
}

std::string outputClosedAtStart(const std::string& output) {
    return "cannot write the output file " + shortText(output) + ": the descriptor it names was closed when the program "
           "started";
}

std::string unknownAlsoWord(const std::string& word) {
    return "'" + shortText(word) + "' is no output; choose from " + AlsoWords + " (comma-separated)";
}

std::string emptyAlsoList() { return std::string("the list names no output; choose from ") + AlsoWords + " (comma-separated)"; }

std::string noteText(const WriterNote& note) {
    // `text` means something else in each kind: for a renamed taxon it is the renaming to show,
    // for left-out gaps it is the file that is not written.
    switch (note.kind) {
        case WriterNote::Kind::TaxonRenamed: return "taxon renamed in the reader-ready files: " + note.text;
        case WriterNote::Kind::GapsLeftOut:
            return "the IQ-TREE files leave out the gap characters: no taxon is coded absent for any gap, and "
                   "IQ-TREE cannot analyse a partition that shows one state; " + note.text + " is not written";
    }
    return note.text;
}

Refusal writeFailure(const Error& error, const std::string& output) {
    // As a string_view the step is compared by its text with the Step constants, so it does not
    // matter whether both point to the same characters.
    const std::string_view step = error.step;
    // An error without a path is taken to be about the output. For the two temporary steps the
    // path is the folder, which is why cannotWriteTemporary is given the output separately.
    const std::string& path = error.path.empty() ? output : error.path;
    if (step == Step::ReadBack) return cannotReadBack(path, error);
    if (step == Step::WriteInTmpdir || step == Step::WriteInTmp)
        return cannotWriteTemporary(path, step == Step::WriteInTmpdir, output, error);
    return cannotWrite(path, error);
}

std::string gapMapWaitsForMake() {
    return "No gap map yet: Action > Make codes the listed datasets, and this window then shows their gaps";
}

std::string cannotSavePicture(const std::string& path, const Error& error) {
    return "cannot write the picture " + shortText(path) + ": " + systemReason(error);
}

}  // namespace trevask

namespace trevask {
namespace {

// The folder part of a path with a '/', and the name after it.
std::pair<std::string, std::string> folderAndName(const std::string& path) {
    // Splits at the last '/', so "data/a.nex" gives "data" and "a.nex". A slash at index 0 is the
    // root, which would otherwise become an empty folder and look like a path without one:
    // "/a.nex" gives "/" and "a.nex".
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {{}, path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string withFolder(std::string text, const std::string& folder) {
    return folder.empty() ? text : text + "\nFolder: " + folder;
}

}  // namespace

// Rearranges a failure for a window: the file's bare name goes into the first line and its folder
// onto a second. It handles three cases in turn: a subject that is a file, a subject that is
// something else, and no subject, where one of `paths` is searched for within the message.
std::string fileFirstText(const std::string& message, const std::string& subject, const std::string& reason,
                          const std::vector<std::string>& paths) {
    const std::string because = reason.empty() ? std::string() : ": " + reason;
    // A subject can also be a phrase, such as the one for an empty path, and must not be split
    // like a path. It counts as a file when it holds a '/' or equals one of the run's paths, which
    // covers a bare file name.
    const bool subjectIsFile = !subject.empty() && (subject.find('/') != std::string::npos ||
                                                    std::find(paths.begin(), paths.end(), subject) != paths.end());
    if (subjectIsFile) {
        // With the message "file not found" and the subject "data/a.fas" this gives "a.fas: file
        // not found" and, on the next line, "Folder: data".
        const auto [folder, name] = folderAndName(subject);
        return withFolder(name + ": " + message + because, folder);
    }
    if (!subject.empty()) return message + ": " + subject + because;
    // The path named first, the longest of those that start there.
    std::size_t at = std::string::npos;
    const std::string* named = nullptr;
    for (const std::string& path : paths) {
        // A bare name has no folder to take off, so finding it would change nothing.
        if (path.find('/') == std::string::npos) continue;
        const std::size_t found = message.find(path);
        if (found == std::string::npos) continue;
        // On a tie the longer path wins: where "x/a.nexus" stands in the message, "x/a.nex" is
        // found at the same place and would leave "us" behind. `named` is set before it is read,
        // because a find that succeeds is below the initial npos.
        if (found < at || (found == at && path.size() > named->size())) at = found, named = &path;
    }
    if (!named) return message + because;
    const auto [folder, name] = folderAndName(*named);
    // Cuts the path out and puts its bare name in the same place. In "cannot read data/a.fas:
    // denied" the path starts at 12 and is 10 long, which leaves "cannot read a.fas: denied" with
    // "Folder: data" below it.
    return withFolder(message.substr(0, at) + name + message.substr(at + named->size()) + because, folder);
}

// The first file is the main output and carries the counts; the others follow by bare name. An
// empty list gives an empty text, which also keeps files.front() from being called on nothing.
std::string writtenText(std::int64_t taxa, std::int64_t characters, std::int64_t datasets, std::int64_t gaps,
                        std::int64_t informative, const std::vector<std::string>& files) {
    if (files.empty()) return {};
    const auto plural = [](std::int64_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string text = "Wrote " + folderAndName(files.front()).second + " (" + plural(taxa, "taxon", "taxa") + ", " +
                       plural(characters, "character", "characters") + ", " +
                       plural(datasets, "dataset", "datasets") + ", " + plural(gaps, "gap", "gaps") + ", " +
                       std::to_string(informative) + " informative)";
    for (std::size_t i = 1; i < files.size(); ++i) text += ", " + folderAndName(files[i]).second;
    // Only the first file's folder is given, for the whole list, so the text fits files that were
    // written side by side. A path without a folder ends the text after the names.
    const std::string folder = folderAndName(files.front()).first;
    return folder.empty() ? text : text + " in " + folder;
}

}  // namespace trevask
