#include "input/format.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <memory>
#include <sstream>

#include "input/clustal_reader.h"
#include "input/format_text.h"
#include "input/ncl_reader.h"
#include "platform/file_io.h"

namespace trevask {
namespace {

using namespace formattext;

constexpr std::size_t HeadSize = std::size_t{64} << 10;

// The largest value given as KEY=N before the first MATRIX in `head`, 0 for none.
std::uint64_t largestSetting(std::string_view head, std::string_view key) {
    std::uint64_t largest = 0;
    std::string upper(head.substr(0, std::min(head.size(), HeadSize)));
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    const std::size_t end = std::min(upper.find("MATRIX"), upper.size());
    for (std::size_t at = upper.find(key); at < end; at = upper.find(key, at + 1)) {
        std::size_t p = at + key.size();
        while (p < end && isSpace(upper[p])) ++p;
        if (p >= end || upper[p] != '=') continue;
        ++p;
        while (p < end && isSpace(upper[p])) ++p;
        std::uint64_t value = 0;
        std::size_t digits = 0;
        for (; p < end && std::isdigit(static_cast<unsigned char>(upper[p])) && digits < 15; ++p, ++digits)
            value = value * 10 + static_cast<std::uint64_t>(upper[p] - '0');
        largest = std::max(largest, value);
    }
    return largest;
}

// A matrix needs a byte a cell at least: a header that promises more than the file
// holds is refused before NCL sizes its tables after it.
std::optional<std::string> oversized(InputFormat format, std::string_view head, std::uint64_t size,
                                     const std::string& path) {
    std::uint64_t taxa = 0, chars = 0;
    if (format == InputFormat::Phylip) {
        std::string_view line = head.substr(0, head.find('\n'));
        std::size_t skip = 0;
        while (skip < head.size() && words(line).empty()) {
            skip += line.size() + 1;
            line = head.substr(std::min(skip, head.size()));
            line = line.substr(0, line.find('\n'));
        }
        if (const auto numbers = phylipHeader(line)) std::tie(taxa, chars) = *numbers;
    } else if (format == InputFormat::Nexus) {
        taxa = std::max<std::uint64_t>(largestSetting(head, "NTAX"), 1);
        chars = largestSetting(head, "NCHAR");
    }
    if (chars == 0 || taxa <= size / chars) return std::nullopt;
    return "ERROR: " + path + " promises " + std::to_string(taxa) + " taxa of " + std::to_string(chars) +
           " characters, more than its " + std::to_string(size) + " bytes can hold";
}

NclFormat nclFormat(InputFormat format) { return format == InputFormat::Nexus ? NclFormat::Nexus : NclFormat::Phylip; }

// NCL takes a byte 0xFF (the value of EOF as a signed char) for the end of its input
// and misreads what follows, and its PHYLIP reader indexes tables with other bytes above
// 0x7F (sizes of terabytes follow), so such data never reach it. No UTF-8 text holds
// 0xFF; PHYLIP files are ASCII.
class ByteScan {
public:
    explicit ByteScan(InputFormat format) : asciiOnly_(format != InputFormat::Nexus) {}

    // Returns false once a refused byte is found.
    bool feed(std::string_view bytes) {
        const auto refused = [this](char c) { return c == '\xFF' || (asciiOnly_ && static_cast<unsigned char>(c) > 0x7F); };
        const auto at = std::find_if(bytes.begin(), bytes.end(), refused);
        lines_ += static_cast<std::size_t>(std::count(bytes.begin(), at, '\n'));
        if (at != bytes.end()) found_ = static_cast<unsigned char>(*at);
        return found_ == 0;
    }
    std::optional<std::string> refusal(const std::string& path) const {
        if (found_ == 0) return std::nullopt;
        static constexpr char Hex[] = "0123456789ABCDEF";
        const std::string byte = std::string("0x") + Hex[found_ >> 4] + Hex[found_ & 15];
        return "ERROR: " + path + ": line " + std::to_string(lines_ + 1) + ": the byte " + byte +
               (found_ == 0xFF ? " is no text character; expected a text file"
                               : " is not ASCII; PHYLIP files are read as ASCII text");
    }

private:
    bool asciiOnly_;
    std::size_t lines_ = 0;
    unsigned found_ = 0;
};

ReadFailure malformed(std::string text) { return ReadFailure{ReadFailure::Kind::Malformed, Error{}, std::move(text)}; }

Result<InputFile, ReadFailure> clustalFile(std::string_view text, const std::string& path) {
    Result<Dataset, std::string> dataset = parseClustal(text, path);
    if (!dataset) return malformed(dataset.error());
    return InputFile{std::move(*dataset), {}};
}

Result<InputFile, ReadFailure> readThroughNcl(std::istream& in, const std::string& path, InputFormat format,
                                              std::string_view head, std::uint64_t size) {
    if (auto tooLarge = oversized(format, head, size, path)) return malformed(*tooLarge);
    if (head.substr(0, ByteOrderMark.size()) == ByteOrderMark) in.seekg(static_cast<std::streamoff>(ByteOrderMark.size()));
    std::string error;
    auto alignment = readNclAlignment(in, path, nclFormat(format), error);
    if (!alignment) return malformed(error);
    return InputFile{std::move(alignment->dataset), std::move(alignment->charsets)};
}

}  // namespace


Result<InputFile, ReadFailure> parseInput(std::string_view bytes, const std::string& path, InputFormat format) {
    if (format == InputFormat::Detect) format = detectFormat(bytes);
    if (format == InputFormat::Fasta || format == InputFormat::Detect) return InputFile{parseDataset(bytes, path), {}};
    if (format == InputFormat::Clustal) return clustalFile(bytes, path);
    ByteScan scan(format);
    scan.feed(bytes);
    if (auto refused = scan.refusal(path)) return malformed(*refused);
    std::istringstream in{std::string(bytes)};
    return readThroughNcl(in, path, format, bytes.substr(0, HeadSize), bytes.size());
}

namespace {

// Reads the start of the open file, as far as the sniffer needs and at least the head.
Status sniff(int fd, FormatSniffer& sniffer, std::string& head) {
    const auto block = std::make_unique_for_overwrite<char[]>(HeadSize);
    bool wanted = true;
    for (std::size_t offset = 0;;) {
        const Result<std::size_t> n = readAt(fd, block.get(), HeadSize, offset);
        if (!n) return n.error();
        if (*n == 0) return {};
        offset += *n;
        const std::string_view piece(block.get(), *n);
        if (head.size() < HeadSize) head.append(piece.substr(0, HeadSize - head.size()));
        if (wanted) wanted = sniffer.feed(piece);
        if (!wanted && head.size() >= HeadSize) return {};
    }
}

}  // namespace

namespace {

// A pipe or device, read once from its start: FASTA-like data as they come, other
// formats whole, since what the detection has read of them cannot be read again.
Status scanFile(int fd, ByteScan& scan) {
    const auto block = std::make_unique_for_overwrite<char[]>(HeadSize);
    for (std::size_t offset = 0;;) {
        const Result<std::size_t> n = readAt(fd, block.get(), HeadSize, offset);
        if (!n) return n.error();
        if (*n == 0 || !scan.feed(std::string_view(block.get(), *n))) return {};
        offset += *n;
    }
}

Result<InputFile, ReadFailure> readStream(int fd, const std::string& path, InputFormat format) {
    std::string text;
    FormatSniffer sniffer;
    bool wanted = format == InputFormat::Detect;
    std::optional<DatasetParser> fasta;
    if (format == InputFormat::Fasta) fasta.emplace(path);
    const auto block = std::make_unique_for_overwrite<char[]>(HeadSize);
    for (;;) {
        const Result<std::size_t> n = readSome(fd, block.get(), HeadSize);
        if (!n) return ReadFailure{ReadFailure::Kind::ReadError, n.error(), {}};
        if (*n == 0) break;
        const std::string_view piece(block.get(), *n);
        if (fasta) {
            if (!fasta->feed(piece.data(), piece.size())) break;
            continue;
        }
        text.append(piece);
        if (wanted && !(wanted = sniffer.feed(piece)) && sniffer.result() == InputFormat::Fasta) {
            fasta.emplace(path);
            fasta->feed(text.data(), text.size());
            text = std::string();
        }
    }
    if (fasta) return InputFile{fasta->finish(), {}};
    return parseInput(text, path, format);
}

}  // namespace

Result<InputFile, ReadFailure> readInputFile(const std::string& path, const InputOptions& options) {
    using Kind = ReadFailure::Kind;
    if (path.empty()) return ReadFailure{Kind::CannotOpen, Error{ENOENT}, {}};
    InputFormat format = options.format;
    std::string head;
    std::uint64_t size = 0;
    {
        Result<FileDescriptor> file = openForReading(path);
        if (!file) return ReadFailure{Kind::CannotOpen, file.error(), {}};
        const Result<FileInfo> info = fileInfo(file->get());
        if (!info) return ReadFailure{Kind::CannotOpen, info.error(), {}};
        if (info->folder) return ReadFailure{Kind::CannotOpen, Error{EISDIR}, {}};
        if (!info->regular) return readStream(file->get(), path, format);
        if (format != InputFormat::Fasta) {
            FormatSniffer sniffer;
            if (const Status read = sniff(file->get(), sniffer, head); !read)
                return ReadFailure{Kind::ReadError, read.error(), {}};
            if (format == InputFormat::Detect) format = sniffer.result();
        }
        if (format == InputFormat::Clustal) {
            LargeBuffer text;
            if (const Status read = readAll(file->get(), text, static_cast<std::size_t>(info->size)); !read)
                return ReadFailure{Kind::ReadError, read.error(), {}};
            return clustalFile(text.view(), path);
        }
        if (format != InputFormat::Fasta && format != InputFormat::Detect) {
            ByteScan scan(format);
            if (const Status read = scanFile(file->get(), scan); !read) return ReadFailure{Kind::ReadError, read.error(), {}};
            if (auto refused = scan.refusal(path)) return malformed(*refused);
        }
        size = static_cast<std::uint64_t>(info->size);
    }
    if (format == InputFormat::Fasta || format == InputFormat::Detect) {
        auto dataset = readDataset(path, options.threads);
        if (!dataset) return dataset.error();
        return InputFile{std::move(*dataset), {}};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return ReadFailure{Kind::CannotOpen, lastError(), {}};
    return readThroughNcl(in, path, format, head, size);
}

}  // namespace trevask
