// Reading one FASTA-like aligned dataset into taxon names and sequences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/read_problem.h"
#include "platform/error.h"
#include "platform/file_io.h"
#include "platform/memory.h"

namespace trevask {

// What the sequences hold: nucleotides, or amino acids.
enum class DataType { Dna, Protein };

// One dataset as read. `names` and `sequences` have `taxonCount` entries.
struct Dataset {
    std::string path;
    std::vector<std::string> names;
    std::vector<std::string> sequences;
    std::int32_t taxonCount = 0;
    std::int64_t length = 0;  // characters of the first sequence; 0 without taxa
    // With taxa matched by name: the run's taxa that this dataset lacks, whose rows hold
    // '?' alone, in ascending order.
    std::vector<std::int32_t> lackedTaxa;
    // FASTA-like files only. Taxa (0-based, ascending) whose name line held more words,
    // all of them such as a sequence holds, that were read as the start of the sequence.
    std::vector<std::size_t> sequenceOnNameLine;
    // The descriptions dropped from name lines: the taxon (0-based) and the words.
    std::vector<std::pair<std::size_t, std::string>> descriptions;
    // Names that the trailing "x" trim changed: the taxon (0-based) and the name as written.
    std::vector<std::pair<std::size_t, std::string>> trimmedNames;
    // FASTA-like files without a taxon: the start of the first line that holds more than
    // white space (its words, one blank between them). Whether the lines end in a carriage
    // return alone, which the reader drops, joining the lines: told by the first line of
    // a file without a taxon, and in a file with taxa by a name line that runs on over a CR.
    std::string firstLine;
    bool crLineEnds = false;
    // Set by a reader that looked at every byte of the sequences as it read them: none is
    // a letter that no DNA holds (E F I J L O P Q Z, either case). false when one is, or
    // when the reader did not look.
    bool dnaLettersOnly = false;
};

// How a FASTA-like file's name lines name the taxa.
struct FastaNaming {
    // false: the first word is the name; words after it are a description (dropped) when
    // one of them holds a byte no sequence of `dataType` holds, else the start of the
    // sequence. true: the whole name line is the name, each run of blanks written as '_'.
    bool wholeLine = false;
    bool keepNames = false;  // no trailing "x" trim
    DataType dataType = DataType::Dna;
};

// Whether a sequence of the type can hold the byte, either case: for DNA an IUPAC
// nucleotide letter or X; for protein any letter or '*'; for both the gap '-' and the
// missing '?'. A word on a name line that holds any other byte is a description.
bool sequenceByte(DataType type, char c);

// Whether the FASTA-like reader looks at the letters of the sequences as it reads them
// (on processors with AVX2), so that its datasets can say they hold DNA letters only.
bool fastaReadsSeeLetters();

// Why a dataset could not be read.
struct ReadFailure {
    enum class Kind { CannotOpen, ReadError, Malformed };
    ReadFailure(Kind k = Kind::CannotOpen, Error e = {}) : kind(k), error(std::move(e)) {}
    ReadFailure(ReadProblem p) : kind(Kind::Malformed), problem(std::move(p)) {}  // NOLINT: implicit on purpose

    Kind kind;
    Error error;  // taken at the call that failed
    // For Malformed content: what is wrong, and where.
    ReadProblem problem{};
};

// Incremental tokenizer: feed the file's bytes in any pieces, then finish().
// A UTF-8 byte-order mark at the start is skipped. Carriage returns are dropped, a Ctrl-Z byte ends the data, tokens are split by
// blank, tab, LF, VT and FF; a token starting with '>' names a taxon. The words after
// a name on the same line (up to a line feed) are named by FastaNaming.
class DatasetParser {
public:
    // `bytes`, when known, is how much data is coming at most: the first sequence is
    // given that room at once instead of growing by doubling (room never written to
    // takes no memory).
    explicit DatasetParser(std::string path, std::size_t bytes = 0, FastaNaming naming = {});
    // Returns false once a Ctrl-Z has ended the data; later bytes are ignored.
    bool feed(const char* data, std::size_t size);
    // Completes the last token and returns the dataset. The parser is spent.
    Dataset finish();

private:
    bool scan(const char* data, std::size_t size);
    // Each reads on from `p` and returns where it stopped: at the end, a Ctrl-Z, or
    // past the start (takeText) or the end (takeName) of a name token.
    const char* takeText(const char* p, const char* end);
    template <const char* (*SpanEnd)(const char*, const char*, std::uint64_t&)>
    const char* takeTextWith(const char* p, const char* end);
    friend struct SequenceTextAvx2;
    const char* takeName(const char* p, const char* end);
    const char* takeHead(const char* p, const char* end);
    // The words after a name on its line, up to the line end or a name token.
    const char* takeNameLine(const char* p, const char* end);
    void endNameLine();
    void settleName();
    void endMark();
    void endToken();
    void startTaxon();

    Dataset dataset_;
    std::string name_;       // the name token being read, without its '>'
    bool inToken_ = false;
    bool inName_ = false;    // the current token is a name token
    bool skipping_ = true;   // tokens before the first name are ignored
    bool ended_ = false;     // a Ctrl-Z was seen
    int markMatched_ = 0;    // bytes of a byte-order mark seen at the start; -1 once past it
    FastaNaming naming_;
    bool onNameLine_ = false;  // a name ended on a blank: the rest of its line is being read
    bool lineInWord_ = false;
    bool lineIsText_ = false;  // a word of the name line holds a byte that no sequence holds
    std::string line_;         // the words of the name line after the name, one blank between
    std::size_t bytes_ = 0;  // at most this much data is coming; 0 when unknown
    bool seesLetters_ = false;  // the sequences' letters are looked at as they are read
    std::uint64_t nonDna_ = 0;  // non-zero once a sequence took a letter that no DNA holds
    std::size_t reserved_ = 0;  // room given to the sequences after the first
    HugePageAdvice hugePages_;
    // Before the first name: what the first line holds, and the line ends seen.
    void noteHead(const char* from, const char* to);
    void noteHeadSpace(char c);
    std::string head_;
    bool headDone_ = false;
    bool sawCr_ = false;
    bool sawLf_ = false;
    bool crInName_ = false;  // a name line ran on over a CR that no LF followed
    bool crAtEnd_ = false;   // ... or over one that ended the data fed, so far
};

// Trailing "x" trim: drops lower-case 'x' from the end while more than 5 characters remain.
std::string trimTrailingX(std::string name);

// Parses bytes already in memory, as readDataset does for a file.
Dataset parseDataset(std::string_view bytes, std::string path, FastaNaming naming = {});

// Reads the file at `path` in large blocks. A large file is split at taxon records
// into pieces that `threads` threads (0: one per core) read and parse each on its own,
// with the same result; the file is never held whole. Fails with CannotOpen when the
// file cannot be opened or is a folder (which counts as not found), with ReadError
// when reading fails.
Result<Dataset, ReadFailure> readDataset(const std::string& path, unsigned threads = 1, FastaNaming naming = {});

// The same for the file open as `fd`, described by `info`, whose first bytes `peeked`
// were already read (a regular file's; a stream's are those it no longer holds): they
// are parsed first and the rest is read from where they end, so that every byte is
// read once.
Result<Dataset, ReadFailure> readDataset(int fd, const FileInfo& info, const std::string& path, std::string_view peeked,
                                         unsigned threads, FastaNaming naming = {});

// Below this much data per thread, splitting the parsing costs more than it saves.
inline constexpr std::size_t ParallelParsePiece = std::size_t{1} << 20;

// Parses bytes in memory on `threads` threads, in pieces of at least `minPiece` bytes
// split at taxon records. Same result as parseDataset.
Dataset parseDatasetInParallel(std::string_view bytes, std::string path, unsigned threads,
                               std::size_t minPiece = ParallelParsePiece, FastaNaming naming = {});

// Length of the longest name, 0 for none: the column width of every row's name.
std::size_t longestNameLength(const std::vector<std::string>& names);

}  // namespace trevask
