#include "input/dataset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/file_io.h"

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

std::optional<Dataset> readDataset(const std::string& path, ReadFailure* failure) {
    using Kind = ReadFailure::Kind;
    if (path.empty()) return fail(failure, Kind::CannotOpen, ENOENT);
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return fail(failure, Kind::CannotOpen, errno);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return fail(failure, Kind::CannotOpen, errno);
    if (S_ISDIR(info.st_mode)) return fail(failure, Kind::CannotOpen, EISDIR);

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
