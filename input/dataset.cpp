#include "input/dataset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

#include "core/file_io.h"
#include "core/parallel.h"

namespace trevask {
namespace {

constexpr char CtrlZ = '\x1A';
constexpr std::size_t ReadBlock = std::size_t{1} << 20;

// Bytes that end a token span: white space, the dropped CR, and Ctrl-Z.
enum ByteClass : unsigned char { Plain = 0, Space = 1, Dropped = 2, End = 3 };

constexpr std::array<unsigned char, 256> makeClasses() {
    std::array<unsigned char, 256> classes{};
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f'}) classes[c] = Space;
    classes[static_cast<unsigned char>('\r')] = Dropped;
    classes[static_cast<unsigned char>(CtrlZ)] = End;
    return classes;
}
constexpr std::array<unsigned char, 256> Classes = makeClasses();

unsigned char classOf(char c) { return Classes[static_cast<unsigned char>(c)]; }

// Every byte that ends a span is below 0x21, so spans are skipped eight bytes at a
// time while no byte of the word is below 0x21.
const char* spanEnd(const char* p, const char* end) {
    constexpr std::uint64_t Ones = 0x0101010101010101ULL, Highs = 0x8080808080808080ULL;
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (((word - Ones * 0x21) & ~word & Highs) != 0) break;
        p += 8;
    }
    while (p < end && classOf(*p) == Plain) ++p;
    return p;
}

}  // namespace

std::string trimTrailingX(std::string name) {
    while (name.size() > 5 && name.back() == 'x') name.pop_back();
    return name;
}

std::size_t longestNameLength(const std::vector<std::string>& names) {
    std::size_t width = 0;
    for (const auto& name : names) width = std::max(width, name.size());
    return width;
}

DatasetParser::DatasetParser(std::string path) { dataset_.path = std::move(path); }

bool DatasetParser::feed(const char* data, std::size_t size) {
    const char* p = data;
    const char* const end = data + size;
    while (p < end && !ended_) {
        const unsigned char cls = classOf(*p);
        if (cls == Space) {
            endToken();
            ++p;
            continue;
        }
        if (cls == Dropped) {  // a CR joins what stands on either side of it
            ++p;
            continue;
        }
        if (cls == End) {
            ended_ = true;
            break;
        }
        if (!inToken_) {
            inToken_ = true;
            inName_ = *p == '>';
            if (inName_) {
                name_.clear();
                ++p;  // only the first '>' belongs to the mark
                continue;
            }
        }
        const char* const last = spanEnd(p, end);
        if (inName_) {
            name_.append(p, last);
        } else if (!skipping_) {
            dataset_.sequences.back().append(p, last);
        }
        p = last;
    }
    return !ended_;
}

void DatasetParser::endToken() {
    if (!inToken_) return;
    inToken_ = false;
    if (inName_) startTaxon();
}

void DatasetParser::startTaxon() {
    auto& sequences = dataset_.sequences;
    // Once the first sequence is complete its length is the alignment length:
    // reserve it for the others so that they do not grow by doubling.
    if (sequences.size() == 1) sequences.front().shrink_to_fit();
    dataset_.names.push_back(trimTrailingX(std::move(name_)));
    name_ = std::string();
    sequences.emplace_back();
    if (sequences.size() > 1) sequences.back().reserve(sequences.front().size());
    skipping_ = false;
}

Dataset DatasetParser::finish() {
    endToken();
    dataset_.taxonCount = static_cast<std::int32_t>(dataset_.sequences.size());
    dataset_.length = dataset_.sequences.empty() ? 0 : static_cast<std::int64_t>(dataset_.sequences.front().size());
    return std::move(dataset_);
}

Dataset parseDataset(std::string_view bytes, std::string path) {
    DatasetParser parser(std::move(path));
    parser.feed(bytes.data(), bytes.size());
    return parser.finish();
}

namespace {

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

std::optional<Dataset> fail(ReadFailure* failure, ReadFailure::Kind kind, int err) {
    if (failure) *failure = ReadFailure{kind, systemReason(err)};
    return std::nullopt;
}

}  // namespace

namespace {

// Whether a token starts at p. Carriage returns are dropped before tokens are
// formed, so the byte that counts is the last one before p that is not a CR.
bool tokenStartsAt(const char* begin, const char* p) {
    while (p > begin && p[-1] == '\r') --p;
    return p == begin || classOf(p[-1]) == Space;
}

// The first name token at or after `from`, or `end` when there is none.
const char* nextRecord(const char* begin, const char* from, const char* end) {
    for (const char* p = from; p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(end - p)));
        if (p == nullptr) return end;
        if (tokenStartsAt(begin, p)) return p;
    }
    return end;
}

void appendDataset(Dataset& to, Dataset&& piece) {
    std::move(piece.names.begin(), piece.names.end(), std::back_inserter(to.names));
    std::move(piece.sequences.begin(), piece.sequences.end(), std::back_inserter(to.sequences));
}

}  // namespace

Dataset parseDatasetInParallel(std::string_view bytes, std::string path, unsigned threads, std::size_t minPiece) {
    // The data end at the first Ctrl-Z; every piece after the first starts at a name
    // token, so each parses whole taxon records of its own.
    if (const void* stop = std::memchr(bytes.data(), CtrlZ, bytes.size()))
        bytes = bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(stop) - bytes.data()));
    const std::size_t pieces =
        std::min<std::size_t>(threadCount(threads) * 2, bytes.size() / std::max<std::size_t>(minPiece, 1) + 1);
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    std::vector<const char*> bounds{begin};
    for (std::size_t i = 1; i < pieces; ++i)
        bounds.push_back(std::max(bounds.back(), nextRecord(begin, begin + bytes.size() * i / pieces, end)));
    bounds.push_back(end);

    std::vector<Dataset> parsed(pieces);
    runParallel(pieces, threadCount(threads), [&](std::size_t i) {
        parsed[i] = parseDataset(std::string_view(bounds[i], static_cast<std::size_t>(bounds[i + 1] - bounds[i])), {});
    }, [] {});
    Dataset dataset = std::move(parsed.front());
    dataset.path = std::move(path);
    for (std::size_t i = 1; i < pieces; ++i) appendDataset(dataset, std::move(parsed[i]));
    dataset.taxonCount = static_cast<std::int32_t>(dataset.sequences.size());
    dataset.length = dataset.sequences.empty() ? 0 : static_cast<std::int64_t>(dataset.sequences.front().size());
    return dataset;
}

std::optional<Dataset> readDataset(const std::string& path, ReadFailure* failure, unsigned threads) {
    using Kind = ReadFailure::Kind;
    if (path.empty()) return fail(failure, Kind::CannotOpen, ENOENT);
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return fail(failure, Kind::CannotOpen, errno);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return fail(failure, Kind::CannotOpen, errno);
    if (S_ISDIR(info.st_mode)) return fail(failure, Kind::CannotOpen, EISDIR);

    const auto size = static_cast<std::size_t>(info.st_size);
    if (S_ISREG(info.st_mode) && threadCount(threads) > 1 && size >= 2 * ParallelParsePiece) {
        LargeBuffer bytes;
        if (const int err = readAll(file.fd, bytes, size)) return fail(failure, Kind::ReadError, err);
        return parseDatasetInParallel(bytes.view(), path, threads);
    }
    DatasetParser parser(path);
    const auto block = std::make_unique<char[]>(ReadBlock);
    for (;;) {
        const ssize_t n = ::read(file.fd, block.get(), ReadBlock);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(failure, Kind::ReadError, errno);
        if (n == 0 || !parser.feed(block.get(), static_cast<std::size_t>(n))) break;
    }
    return parser.finish();
}

}  // namespace trevask
