// Which reader a dataset file needs, told from its content or forced by the user,
// and reading a file with that reader.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/dataset.h"
#include "input/partitions.h"

namespace trevask {

enum class InputFormat { Detect, Fasta, Nexus, Phylip, Clustal };

// "fasta", "nexus", "phylip", "clustal" (any case); nullopt for any other text.
std::optional<InputFormat> formatFromName(std::string_view name);
const char* formatName(InputFormat format);

// Tells the format from a file's bytes, fed in pieces from the start. In order: a first
// token "#NEXUS" (after white space, NEXUS comments and a UTF-8 byte-order mark) means NEXUS; a token
// that begins with '>' anywhere in the data means the FASTA-like reader; a first line
// of two whole numbers means PHYLIP; a first line that starts "CLUSTAL" (or "MUSCLE")
// means Clustal. Tokens follow the FASTA-like reader: CR is dropped, a Ctrl-Z ends the
// data.
class FormatSniffer {
public:
    // Returns false once the format is settled and no more bytes are needed.
    bool feed(std::string_view bytes);
    // The format, or Detect when the data hold none of the marks.
    InputFormat result() const;
    // Whether the first line that holds more than white space has ended.
    bool firstLineDone() const { return lineDone_; }

private:
    bool isNexus() const;
    bool settled() const { return lineDone_ && leadDone_ && (nexus_ || nameToken_); }
    void noteLeadByte(char c);
    void noteHeadByte(char c);
    void noteTokenByte(char c);
    void findNameToken(std::string_view rest);

    std::string firstLine_;  // the first line that holds more than white space
    std::size_t offset_ = 0;
    std::size_t markBytes_ = 0;  // of a byte-order mark at the start
    bool lineDone_ = false;
    bool atTokenStart_ = true;
    bool ended_ = false;  // a Ctrl-Z was seen
    bool nameToken_ = false;
    bool nexus_ = false;  // once the first line and the lead are complete
    // The first token outside NEXUS comments, as far as "#NEXUS" needs: a file may open
    // with a comment before it.
    std::string lead_;
    int leadDepth_ = 0;  // of the comments around the byte
    bool leadDone_ = false;
};

InputFormat detectFormat(std::string_view bytes);

struct InputOptions {
    InputFormat format = InputFormat::Detect;  // Detect: told from each file's content
    unsigned threads = 1;                       // for reading large files
    FastaNaming naming;                         // how FASTA-like name lines name the taxa
    bool ownMatrix = true;                      // a NEXUS matrix read by our own reader where it can be
    DataType dataType = DataType::Dna;          // protein: NEXUS, PHYLIP and Clustal cells read as residues
};

// A dataset as read, with the character sets its file defines (NEXUS SETS or
// ASSUMPTIONS blocks; empty for the other formats).
struct InputFile {
    Dataset dataset;
    std::vector<Charset> charsets;
    std::optional<ReadProblem> charsetRefusal;  // why `charsets` cannot split the dataset, if they cannot
    bool ownMatrix = false;      // a NEXUS matrix read by our own reader rather than by NCL
};

// Reads the file at `path` with the reader its content (or options.format) calls for;
// content that shows no format goes to the FASTA-like reader, as it always has. The
// file is opened once and read once: the bytes that tell its format feed the reader.
// Failures: CannotOpen for a file that cannot be opened, ReadError for a failed read,
// Malformed for content that no reader takes, with the problem: what, and on which line.
Result<InputFile, ReadFailure> readInputFile(const std::string& path, const InputOptions& options);

// What the regular file at `path` holds, as the readers see it, with its first 64 KiB:
// NEXUS for any NEXUS file (its matrix may lie past any head, or it holds none, as a
// tree file does); FASTA-like when a token that begins with '>' anywhere in the file
// starts a named taxon; PHYLIP and Clustal by their first lines. nullopt for a file that
// is not regular, cannot be read, or holds none of these.
struct HeldData {
    InputFormat format;
    std::string head;
};
// With `headOnly`, only the first 64 KiB are looked at for the format (a file known
// by its name and its neighbour, whose first line is all that is left to check).
std::optional<HeldData> dataHeldBy(const std::string& path, bool headOnly = false);

// The same for bytes in memory (fuzzing and tests): only ever Malformed.
// `ownMatrix` false: a NEXUS matrix read by NCL alone.
Result<InputFile, ReadFailure> parseInput(std::string_view bytes, const std::string& path, InputFormat format,
                                          FastaNaming naming = {}, bool ownMatrix = true,
                                          DataType dataType = DataType::Dna);

}  // namespace trevask
