#include "input/format.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

#include "input/clustal_reader.h"
#include "input/format_text.h"
#include "input/ncl_reader.h"
#include "platform/file_io.h"
#include "platform/parallel.h"

namespace trevask {
namespace {

using namespace formattext;

constexpr std::size_t HeadSize = std::size_t{64} << 10;
// The least that a read asks for, also the one that finds the end of a file whose size
// was read already.
constexpr std::size_t LeastRead = 4096;

// The largest value given as KEY=N in `commands` (nexusCommands), 0 for none. ('='
// cannot stand in a matrix cell, so a matrix holds no setting.)
std::uint64_t largestSetting(std::string_view commands, std::string_view key) {
    std::uint64_t largest = 0;
    const std::size_t end = commands.size();
    for (std::size_t at = commands.find(key); at < end; at = commands.find(key, at + 1)) {
        std::size_t p = at + key.size();
        while (p < end && isSpace(commands[p])) ++p;
        if (p >= end || commands[p] != '=') continue;
        ++p;
        while (p < end && isSpace(commands[p])) ++p;
        while (p + 1 < end && commands[p] == '0' && std::isdigit(static_cast<unsigned char>(commands[p + 1]))) ++p;  // NCL reads 007 as 7
        std::uint64_t value = 0;
        std::size_t digits = 0;
        for (; p < end && std::isdigit(static_cast<unsigned char>(commands[p])) && digits < 15; ++p, ++digits)
            value = value * 10 + static_cast<std::uint64_t>(commands[p] - '0');
        largest = std::max(largest, value);
    }
    return largest;
}

struct PhylipDimensions {
    long long taxa = 0;
    long long chars = 0;
    bool found = false;
    bool beyondHead = false;  // the head holds no bad text, but ends before them
};

// The numbers of taxa and characters of a PHYLIP head as NCL reads them: the first two
// whole numbers of the stream, over any white space and line breaks, each read up to
// the first byte that is not a digit ("12+300" gives 12 and 300).
PhylipDimensions phylipDimensions(std::string_view head) {
    if (head.substr(0, ByteOrderMark.size()) == ByteOrderMark) head.remove_prefix(ByteOrderMark.size());
    std::istringstream in{std::string(head)};
    PhylipDimensions d;
    d.found = static_cast<bool>(in >> d.taxa >> d.chars);
    d.beyondHead = !d.found && in.eof();
    return d;
}

// A matrix needs a byte a cell at least, and a taxon a name and a blank: a header that
// promises more than the file holds is refused before NCL sizes its tables after it (its
// PHYLIP reader fills them whole, a row and a name for each taxon, before it reads one).
// A file cut short within these bounds gets NCL's own message, which says where.
std::optional<ReadProblem> oversized(InputFormat format, std::string_view head, std::uint64_t size,
                                     const std::string& path) {
    using Kind = ReadProblem::Kind;
    std::uint64_t taxa = 0, chars = 0;
    if (format == InputFormat::Phylip) {
        const PhylipDimensions d = phylipDimensions(head);
        if (d.beyondHead && size > head.size())
            return ReadProblem{Kind::PhylipNoHeader, path, 0, {}, {static_cast<std::int64_t>(head.size() >> 10)}};
        if (!d.found || d.taxa <= 0 || d.chars <= 0) return std::nullopt;  // NCL's own message says what is wrong
        taxa = static_cast<std::uint64_t>(d.taxa);
        chars = static_cast<std::uint64_t>(d.chars);
    } else if (format == InputFormat::Nexus) {
        const std::string commands = nexusCommands(head);
        taxa = largestSetting(commands, "NTAX");
        chars = largestSetting(commands, "NCHAR");
    }
    const auto promised = static_cast<std::int64_t>(std::max<std::uint64_t>(taxa, 1));
    const auto bytes = static_cast<std::int64_t>(size);
    if (chars > 0 && (std::max<std::uint64_t>(taxa, 1) > size / chars || taxa > size / 2))
        return ReadProblem{Kind::PromisesTaxaOfChars, path, 0, {}, {promised, static_cast<std::int64_t>(chars), bytes}};
    if (taxa > size / 2) return ReadProblem{Kind::PromisesTaxa, path, 0, {}, {promised, bytes}};
    return std::nullopt;
}

NclFormat nclFormat(InputFormat format) { return format == InputFormat::Nexus ? NclFormat::Nexus : NclFormat::Phylip; }

// NCL takes a byte 0xFF (the value of EOF as a signed char) for the end of its input
// and misreads what follows, and its PHYLIP reader indexes tables with other bytes above
// 0x7F (sizes of terabytes follow), so such data never reach it. No UTF-8 text holds
// 0xFF; PHYLIP files are ASCII.
class ByteScan {
public:
    // `atStart`: the bytes fed start the file (a piece after the first does not).
    explicit ByteScan(InputFormat format, bool atStart = true)
        : asciiOnly_(format != InputFormat::Nexus), started_(!atStart) {}

    // Returns false once a refused byte is found. A byte-order mark at the start is
    // skipped, as the readers skip it.
    bool feed(std::string_view bytes) {
        if (!started_ && bytes.substr(0, ByteOrderMark.size()) == ByteOrderMark) bytes.remove_prefix(ByteOrderMark.size());
        started_ = true;
        const std::size_t at = firstRefused(bytes);
        lines_ += lineBreaks(bytes.substr(0, at));
        if (at < bytes.size()) found_ = static_cast<unsigned char>(bytes[at]);
        return found_ == 0;
    }
    // Takes the scan of the bytes that follow those fed here.
    void follow(const ByteScan& next) {
        if (found_ != 0) return;
        lines_ += next.lines_;
        found_ = next.found_;
    }
    std::optional<ReadProblem> refusal(const std::string& path) const {
        if (found_ == 0) return std::nullopt;
        return ReadProblem{ReadProblem::Kind::RefusedByte, path, static_cast<std::int64_t>(lines_ + 1), {}, {found_}};
    }

private:
    // The LF bytes, eight at a time: a byte of `word ^ LFs` is zero where an LF stands.
    static std::size_t lineBreaks(std::string_view bytes) {
        constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7FULL;
        std::size_t count = 0, i = 0;
        for (std::uint64_t word; i + 8 <= bytes.size(); i += 8) {
            std::memcpy(&word, bytes.data() + i, 8);
            const std::uint64_t x = word ^ 0x0A0A0A0A0A0A0A0AULL;
            const std::uint64_t zeros = ~(((x & Low7) + Low7) | x | Low7);  // the top bit of each zero byte
            count += static_cast<std::size_t>(((zeros >> 7) * 0x0101010101010101ULL) >> 56);
        }
        return count + static_cast<std::size_t>(std::count(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.end(), '\n'));
    }

    std::size_t firstRefused(std::string_view bytes) const {
        if (!asciiOnly_) {
            const void* at = std::memchr(bytes.data(), 0xFF, bytes.size());
            return at ? static_cast<std::size_t>(static_cast<const char*>(at) - bytes.data()) : bytes.size();
        }
        std::size_t i = 0;
        for (std::uint64_t word; i + 8 <= bytes.size(); i += 8) {  // eight bytes at a time while all are ASCII
            std::memcpy(&word, bytes.data() + i, 8);
            if (word & 0x8080808080808080ULL) break;
        }
        while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) <= 0x7F) ++i;
        return i;
    }

    bool asciiOnly_;
    bool started_ = false;
    std::size_t lines_ = 0;
    unsigned found_ = 0;
};

Result<InputFile, ReadFailure> clustalFile(std::string_view text, const std::string& path, DataType dataType) {
    Result<Dataset, ReadProblem> dataset = parseClustal(text, path, dataType);
    if (!dataset) return ReadFailure(dataset.error());
    return InputFile{std::move(*dataset), {}, {}};
}

Result<InputFile, ReadFailure> readThroughNcl(NclSource source, const std::string& path, InputFormat format,
                                              std::string_view head, DataType dataType) {
    if (auto tooLarge = oversized(format, head, source.size, path)) return ReadFailure(std::move(*tooLarge));
    if (head.substr(0, ByteOrderMark.size()) == ByteOrderMark) source.start = ByteOrderMark.size();
    CellSymbols symbols;
    symbols.dataType = dataType;
    auto alignment = readNclAlignment(source, path, nclFormat(format), symbols);
    if (!alignment) return ReadFailure(alignment.error());
    return InputFile{std::move(alignment->dataset), std::move(alignment->charsets),
                     std::move(alignment->charsetRefusal), alignment->ownMatrix};
}

}  // namespace


Result<InputFile, ReadFailure> parseInput(std::string_view bytes, const std::string& path, InputFormat format,
                                          FastaNaming naming, bool ownMatrix, DataType dataType) {
    if (format == InputFormat::Detect) format = detectFormat(bytes);
    if (format == InputFormat::Fasta || format == InputFormat::Detect)
        return InputFile{parseDataset(bytes, path, naming), {}, {}};
    if (format == InputFormat::Clustal) return clustalFile(bytes, path, dataType);
    // The same order of refusals as a file's read: the header's promise first, since a
    // file is refused for it before any byte past the head is read.
    if (auto tooLarge = oversized(format, bytes.substr(0, HeadSize), bytes.size(), path))
        return ReadFailure(std::move(*tooLarge));
    ByteScan scan(format);
    scan.feed(bytes);
    if (auto refused = scan.refusal(path)) return ReadFailure(std::move(*refused));
    NclSource source{memorySource(bytes), 0, bytes.size(), 1, ownMatrix, {}};
    return readThroughNcl(std::move(source), path, format, bytes.substr(0, HeadSize), dataType);
}

namespace {

// Reads the start of the open file into `text`, as far as the sniffer needs and at least
// the head: every byte read stays in `text`, to be parsed from there. `whole` once the
// end was met. With `phylipAtHead`, a first line that is a PHYLIP header ends the peek
// at the head: the rest is looked at for a '>' as it is read (DoubtfulPhylip).
Status peek(int fd, std::size_t size, FormatSniffer* sniffer, LargeBuffer& text, bool& whole,
            bool phylipAtHead = false) {
    text.resize(0);
    text.reserve(std::min(size, HeadSize) + LeastRead);
    whole = false;
    bool wanted = sniffer != nullptr;
    while (wanted || text.size() < HeadSize) {
        if (wanted && phylipAtHead && text.size() >= HeadSize && sniffer->firstLineDone() &&
            sniffer->result() == InputFormat::Phylip)
            return {};
        // Past the head the sniffer may need the whole file (a first token '>' decides
        // anywhere), which is then read at once.
        if (text.capacity() - text.size() < LeastRead) text.reserve(std::max(size + LeastRead, text.capacity() * 2));
        const Result<std::size_t> n = readAt(fd, text.data() + text.size(), text.capacity() - text.size(), text.size());
        if (!n) return n.error();
        if (*n == 0) {
            whole = true;
            return {};
        }
        if (wanted) wanted = sniffer->feed(std::string_view(text.data() + text.size(), *n));
        text.resize(text.size() + *n);
    }
    return {};
}

// Reads the rest of the open file after what `text` holds, so that it holds the whole file.
Status readRest(int fd, std::size_t size, LargeBuffer& text) {
    text.reserve(std::max(size, text.size()) + LeastRead);
    for (;;) {
        if (text.capacity() - text.size() < LeastRead) text.reserve(text.capacity() * 2);  // the file grew
        const Result<std::size_t> n = readAt(fd, text.data() + text.size(), text.capacity() - text.size(), text.size());
        if (!n) return n.error();
        if (*n == 0) return {};
        text.resize(text.size() + *n);
    }
}


}  // namespace

namespace {

// A pipe or device, read once from its start: FASTA-like data as they come, other
// formats whole, since what the detection has read of them cannot be read again.
Status scanFile(int fd, ByteScan& scan, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    const auto block = std::make_unique_for_overwrite<char[]>(HeadSize);
    for (std::size_t offset = from; offset < to;) {
        const Result<std::size_t> n = readAt(fd, block.get(), std::min(HeadSize, to - offset), offset);
        if (!n) return n.error();
        if (*n == 0 || !scan.feed(std::string_view(block.get(), *n))) return {};
        offset += *n;
    }
    return {};
}

// The scan of a regular file of `size` bytes; a large one in pieces on several threads.
Status scanInPieces(int fd, std::size_t size, unsigned threads, ByteScan& scan, InputFormat format) {
    const std::size_t count = threadCount(threads) > 1 && size >= 2 * ParallelParsePiece
                                  ? std::min<std::size_t>(threadCount(threads) * 2, size / ParallelParsePiece)
                                  : 1;
    if (count == 1) return scanFile(fd, scan);
    std::vector<ByteScan> parts;
    for (std::size_t i = 0; i < count; ++i) parts.emplace_back(format, i == 0);
    std::vector<Status> read(count);
    runParallel(count, threads, [&](std::size_t i) {
        read[i] = scanFile(fd, parts[i], size / count * i, i + 1 == count ? size : size / count * (i + 1));
    }, [] {});
    for (std::size_t i = 0; i < count; ++i) {
        if (!read[i]) return read[i];
        scan.follow(parts[i]);
    }
    return {};
}

// A device or pipe can give bytes without end (/dev/zero): what no text dataset holds
// ends the reading at once, so that nothing is buffered without bound.
constexpr std::size_t StreamFirstLineLimit = std::size_t{1} << 20;

class StreamBound {
public:
    // The refusal of the stream so far, if any; `undecided`: no format is known yet,
    // so that the first line is buffered whole.
    std::optional<ReadProblem> feed(std::string_view piece, bool undecided, const std::string& path) {
        if (const std::size_t nul = piece.find('\0'); nul != std::string_view::npos)
            return ReadProblem{ReadProblem::Kind::StreamNul, path, 0, {}, {static_cast<std::int64_t>(offset_ + nul + 1)}};
        if (!lineEnded_) lineEnded_ = piece.find('\n') != std::string_view::npos;
        offset_ += piece.size();
        if (undecided && !lineEnded_ && offset_ > StreamFirstLineLimit)
            return ReadProblem{ReadProblem::Kind::StreamLongFirstLine, path, 0, {},
                               {static_cast<std::int64_t>(StreamFirstLineLimit >> 20)}};
        return std::nullopt;
    }

private:
    std::size_t offset_ = 0;
    bool lineEnded_ = false;
};

// A pipe or device, read once from its start: FASTA-like data as they come, as soon as
// nothing else can be made of them (a name token, or a first line that is no other
// format's header); other formats whole, since what the detection has read of them
// cannot be read again.
Result<InputFile, ReadFailure> readStream(int fd, const std::string& path, InputFormat format, FastaNaming naming,
                                          DataType dataType) {
    std::string text;
    FormatSniffer sniffer;
    bool wanted = format == InputFormat::Detect;
    std::optional<DatasetParser> fasta;
    if (format == InputFormat::Fasta) fasta.emplace(path, 0, naming);
    StreamBound bound;
    const auto block = std::make_unique_for_overwrite<char[]>(HeadSize);
    for (;;) {
        const Result<std::size_t> n = readSome(fd, block.get(), HeadSize);
        if (!n) return ReadFailure{ReadFailure::Kind::ReadError, n.error().at(Step::Read, path)};
        if (*n == 0) break;
        const std::string_view piece(block.get(), *n);
        const bool undecided = wanted && sniffer.result() == InputFormat::Detect;
        if (auto refused = bound.feed(piece, undecided, path)) return ReadFailure(std::move(*refused));
        if (fasta) {
            if (!fasta->feed(piece.data(), piece.size())) break;
            continue;
        }
        text.append(piece);
        if (!wanted) continue;
        wanted = sniffer.feed(piece);
        const InputFormat found = sniffer.result();
        if (found == InputFormat::Fasta || (sniffer.firstLineDone() && found == InputFormat::Detect)) {
            wanted = false;
            fasta.emplace(path, 0, naming);
            if (!fasta->feed(text.data(), text.size())) break;
            text = std::string();
        }
    }
    if (fasta) return InputFile{fasta->finish(), {}, {}};
    return parseInput(text, path, format, naming, true, dataType);
}

}  // namespace

namespace {

// Whether NEXUS text holds a block: a BEGIN command outside comments and quoted words,
// fed in pieces from the start.
class BlockFinder {
public:
    // Returns false once a block is found.
    bool feed(std::string_view bytes) {
        for (const char c : bytes) {
            if (!quoted_ && c == '[') ++depth_;
            const bool inComment = depth_ > 0;
            if (!quoted_ && c == ']' && depth_ > 0) --depth_;
            if (!inComment && c == '\'') quoted_ = !quoted_;
            if (inComment || quoted_ || c == '[' || c == ']' || c == '\'') {
                word_ = 0;
                continue;
            }
            if (word_ == 5 && (isSpace(c) || c == '\r')) return !(found_ = true);
            word_ = word_ < 5 && std::toupper(static_cast<unsigned char>(c)) == "BEGIN"[word_] && (word_ > 0 || atStart_)
                        ? word_ + 1
                        : 0;
            atStart_ = isSpace(c) || c == '\r' || c == ';';
        }
        return true;
    }
    bool found() const { return found_; }

private:
    int depth_ = 0;
    bool quoted_ = false;
    std::size_t word_ = 0;  // letters of BEGIN matched
    bool atStart_ = true;
    bool found_ = false;
};

Status findBlock(int fd, BlockFinder& finder) {
    const auto block = std::make_unique_for_overwrite<char[]>(HeadSize);
    for (std::size_t offset = 0;;) {
        const Result<std::size_t> n = readAt(fd, block.get(), HeadSize, offset);
        if (!n) return n.error();
        if (*n == 0 || !finder.feed(std::string_view(block.get(), *n))) return {};
        offset += *n;
    }
}

}  // namespace

std::optional<HeldData> dataHeldBy(const std::string& path, bool headOnly) {
    HeldData held{InputFormat::Detect, {}};
    {
        Result<FileDescriptor> file = openForReading(path);
        if (!file) return std::nullopt;
        const Result<FileInfo> info = fileInfo(file->get());
        if (!info || !info->regular) return std::nullopt;
        // Read in blocks, never held: the file may be a large earlier output.
        FormatSniffer sniffer;
        const auto block = std::make_unique_for_overwrite<char[]>(HeadSize);
        for (std::size_t offset = 0;;) {
            const Result<std::size_t> n = readAt(file->get(), block.get(), HeadSize, offset);
            if (!n) return std::nullopt;
            if (*n == 0) break;
            const std::string_view piece(block.get(), *n);
            if (held.head.size() < HeadSize) held.head.append(piece.substr(0, HeadSize - held.head.size()));
            offset += *n;
            if (!sniffer.feed(piece) || (headOnly && offset >= HeadSize)) break;
        }
        held.format = sniffer.result();
        // A NEXUS file without any block ("#NEXUS" and a comment) holds nothing to keep.
        BlockFinder finder;
        if (held.format == InputFormat::Nexus && (!findBlock(file->get(), finder) || !finder.found())) return std::nullopt;
    }
    if (held.format == InputFormat::Detect) return std::nullopt;
    if (held.format != InputFormat::Fasta) return held;
    // A '>' in notes ("a > b") starts no named taxon: the run would refuse such a dataset.
    const Result<Dataset, ReadFailure> dataset = readDataset(path);
    if (!dataset) return std::nullopt;
    const auto& names = dataset->names;
    if (std::none_of(names.begin(), names.end(), [](const std::string& name) { return !name.empty(); }))
        return std::nullopt;
    return held;
}

// A NEXUS or PHYLIP file read where it lies: its matrix, read on several threads, is
// never held twice. The peeked bytes are served from memory and the rest is read once
// (but where NCL tries several PHYLIP layouts in turn). A byte that the readers must not
// see (0xFF, which NCL takes for the end of its input; in PHYLIP any byte above 0x7F)
// is never handed on: the piece that holds it fails to read, and the refusal says where.
// Whether `bytes` hold a 0xFF or, `asciiOnly`, any byte above 0x7F: a search of the
// library's for 0xFF, eight bytes at a time for the others (every block our readers take
// passes here).
bool holdsRefusedByte(std::string_view bytes, bool asciiOnly) {
    if (!asciiOnly) return std::memchr(bytes.data(), 0xFF, bytes.size()) != nullptr;
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (std::uint64_t word; i + 8 <= bytes.size(); i += 8) {
        std::memcpy(&word, bytes.data() + i, 8);
        high |= word;
    }
    for (; i < bytes.size(); ++i) high |= static_cast<unsigned char>(bytes[i]);
    return (high & 0x8080808080808080ULL) != 0;
}

Result<InputFile, ReadFailure> readInPlace(int fd, std::size_t size, const std::string& path, std::string_view peeked,
                                           InputFormat format, const InputOptions& options,
                                           std::function<bool()> stillPhylip = {}) {
    auto refusedSeen = std::make_shared<std::atomic<bool>>(false);
    const bool asciiOnly = format != InputFormat::Nexus;
    const std::size_t mark = peeked.substr(0, ByteOrderMark.size()) == ByteOrderMark ? ByteOrderMark.size() : 0;
    ByteSource source = [fd, peeked, refusedSeen, asciiOnly, mark](char* into, std::size_t n,
                                                                  std::uint64_t offset) -> Result<std::size_t> {
        Result<std::size_t> got = std::size_t{0};
        if (offset < peeked.size()) {
            got = std::min<std::size_t>(n, peeked.size() - static_cast<std::size_t>(offset));
            std::memcpy(into, peeked.data() + offset, *got);
        } else {
            got = readAt(fd, into, n, static_cast<std::size_t>(offset));
        }
        if (!got) return got;
        const std::size_t skip = offset < mark ? std::min<std::size_t>(*got, mark - static_cast<std::size_t>(offset)) : 0;
        if (holdsRefusedByte(std::string_view(into + skip, *got - skip), asciiOnly)) {
            *refusedSeen = true;
            return Error{EILSEQ};
        }
        return got;
    };
    NclSource from{source, 0, size, options.threads, options.ownMatrix, std::move(stillPhylip)};
    Result<InputFile, ReadFailure> file =
        readThroughNcl(std::move(from), path, format, peeked.substr(0, HeadSize), options.dataType);
    if (!*refusedSeen) return file;
    // Only a refused file is read again, to say on which line the byte is.
    ByteScan scan(format);
    if (const Status read = scanInPieces(fd, size, options.threads, scan, format); !read)
        return ReadFailure{ReadFailure::Kind::ReadError, read.error().at(Step::Read, path)};
    return ReadFailure(scan.refusal(path).value_or(ReadProblem{ReadProblem::Kind::UnseenRefusedByte, path}));
}

// A large file whose first line is a PHYLIP header, of which only the head was looked at:
// a token that starts with '>' further on would make it FASTA-like. Our own PHYLIP
// reader takes every byte of a file it reads, and none of them starts such a token but
// a name that starts with '>': a file it reads without one is PHYLIP. Any other is
// looked at to its end, once, when asked.
class DoubtfulPhylip {
public:
    DoubtfulPhylip(int fd, std::size_t from, FormatSniffer& sniffer) : fd_(fd), from_(from), sniffer_(sniffer) {}

    bool taken(const Result<InputFile, ReadFailure>& file) const {
        if (!file || !file->ownMatrix) return false;
        const auto& names = file->dataset.names;
        return std::none_of(names.begin(), names.end(), [](const std::string& name) { return name.starts_with('>'); });
    }
    // Whether the rest of the file holds a name token (a failed read shows none: the
    // readers meet it again and say so).
    bool fastaLike() {
        if (!fasta_) fasta_ = sniffRest();
        return *fasta_;
    }

private:
    bool sniffRest() {
        const auto block = std::make_unique_for_overwrite<char[]>(HeadSize);
        for (std::size_t offset = from_;;) {
            const Result<std::size_t> n = readAt(fd_, block.get(), HeadSize, offset);
            if (!n || *n == 0 || !sniffer_.feed(std::string_view(block.get(), *n))) break;
            offset += *n;
        }
        return sniffer_.result() == InputFormat::Fasta;
    }

    int fd_;
    std::size_t from_;
    FormatSniffer& sniffer_;
    std::optional<bool> fasta_;
};

// A regular file, opened once and read once: its format is told from the bytes peeked
// into the buffer that then feeds the parser; the readers read on from where they end.
// The most of a NEXUS or PHYLIP file that the detection's bytes keep for its reading.
constexpr std::size_t KeptPeek = std::size_t{16} << 20;

Result<InputFile, ReadFailure> readInputFile(const std::string& path, const InputOptions& options) {
    using Kind = ReadFailure::Kind;
    if (path.empty()) return ReadFailure{Kind::CannotOpen, Error{ENOENT, Step::Open, path}};
    InputFormat format = options.format;
    Result<FileDescriptor> file = openForReading(path);
    if (!file) return ReadFailure{Kind::CannotOpen, file.error().at(Step::Open, path)};
    const int fd = file->get();
    const Result<FileInfo> info = fileInfo(fd);
    if (!info) return ReadFailure{Kind::CannotOpen, info.error().at(Step::Open, path)};
    if (info->folder) return ReadFailure{Kind::CannotOpen, Error{EISDIR, Step::Open, path}};
    if (!info->regular) return readStream(fd, path, format, options.naming, options.dataType);
    const auto size = static_cast<std::size_t>(info->size);
    LargeBuffer text;
    FormatSniffer sniffer;
    bool doubtful = false;  // PHYLIP by its first line, its rest not looked at
    if (format != InputFormat::Fasta) {
        bool whole = false;
        // A small file is looked at whole and kept for its reading; of a large one that
        // starts as PHYLIP only the head, so that the rest is read once, by its reader.
        const bool phylipAtHead = format == InputFormat::Detect && size > KeptPeek;
        if (const Status read = peek(fd, size, &sniffer, text, whole, phylipAtHead); !read)
            return ReadFailure{Kind::ReadError, read.error().at(Step::Read, path)};
        if (format == InputFormat::Detect) {
            format = sniffer.result();
            doubtful = phylipAtHead && format == InputFormat::Phylip && !whole;
        }
    }
    if (format == InputFormat::Fasta || format == InputFormat::Detect) {
        auto dataset = readDataset(fd, *info, path, text.view(), options.threads, options.naming);
        if (!dataset) return dataset.error();
        return InputFile{std::move(*dataset), {}, {}};
    }
    if (format != InputFormat::Clustal) {
        // NEXUS and PHYLIP are read from the file in place, from what the detection read
        // where it holds the bytes. A large file is never held whole: of one the sniffer
        // read through only the head is kept, and the rest handed back before the rows
        // are made, which then read it again (from the page cache).
        if (text.size() > KeptPeek) {
            LargeBuffer head;
            head.reserve(HeadSize);
            std::memcpy(head.data(), text.data(), HeadSize);
            head.resize(HeadSize);
            text = std::move(head);
        }
        if (!doubtful) return readInPlace(fd, size, path, text.view(), format, options);
        DoubtfulPhylip rest(fd, text.size(), sniffer);
        Result<InputFile, ReadFailure> read =
            readInPlace(fd, size, path, text.view(), format, options, [&] { return !rest.fastaLike(); });
        if (rest.taken(read) || !rest.fastaLike()) return read;
        auto dataset = readDataset(fd, *info, path, text.view(), options.threads, options.naming);
        if (!dataset) return dataset.error();
        return InputFile{std::move(*dataset), {}, {}};
    }
    // Clustal is parsed whole: it is read on into the buffer that holds its start.
    if (const Status read = readRest(fd, size, text); !read)
        return ReadFailure{Kind::ReadError, read.error().at(Step::Read, path)};
    return clustalFile(text.view(), path, options.dataType);
}

}  // namespace trevask
