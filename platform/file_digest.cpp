/*
 * Computes a 64-bit hash of bytes in memory, of bytes arriving in portions, and of whole files
 * read in parallel. The bytes go through four lanes in blocks of 32, and the leftover bytes and
 * the total length are mixed in at the end. PieceHash must give the same value as hashBytes
 * however its input is cut up, because digestOf puts hashes collected during writing beside hashes
 * read back from the file. The digest of a file is then the hash of its list of piece hashes, so
 * it does not depend on which thread read what.
 */
#include "platform/file_digest.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>

#include "platform/file_io.h"
#include "platform/parallel.h"

namespace trevask {
namespace {

// Multiplying by an odd number modulo 2^64 can be undone, so these multiplications never make two
// different values equal.
constexpr std::uint64_t Odd1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t Odd2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t Odd3 = 0x27D4EB2F165667C5ULL;

// A piece is read in blocks of this many bytes, on every thread at once.
constexpr std::size_t ReadBlock = std::size_t{64} << 10;
static_assert(DigestPiece % 32 == 0, "a whole piece is whole blocks of the lanes");

std::uint64_t word(const char* at) {
    // Copied with memcpy because the address need not be aligned for a 64-bit load. The word has
    // the byte order of the machine, so hashes compare only between machines of the same order.
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

std::uint64_t stir(std::uint64_t lane, std::uint64_t w) { return std::rotl(lane ^ (w * Odd2), 29) * Odd1; }

// Each step here can be undone, so different inputs stay different while high bits are spread into
// low ones.
std::uint64_t settle(std::uint64_t h) {
    h ^= h >> 31;
    h *= Odd3;
    h ^= h >> 29;
    h *= Odd2;
    return h ^ (h >> 32);
}

// Four lanes, so that the multiplications of neighbouring words overlap.
void startLanes(std::uint64_t (&lanes)[4], std::uint64_t seed) {
    lanes[0] = seed + Odd1;
    lanes[1] = seed ^ Odd2;
    lanes[2] = seed - Odd3;
    lanes[3] = ~seed;
}

// `size` (a multiple of 32) bytes into the lanes.
void stirBlocks(std::uint64_t (&lanes)[4], const char* p, std::size_t size) {
    // The end is tested with !=, so a size that is not a multiple of 32 would run past it. A size
    // of 0 does nothing.
    for (const char* const end = p + size; p != end; p += 32)
        for (int k = 0; k < 4; ++k) lanes[k] = stir(lanes[k], word(p + 8 * k));
}

// The hash of `total` bytes whose whole blocks went into the lanes, `rest` (< 32) left.
std::uint64_t finishLanes(const std::uint64_t (&lanes)[4], std::string_view rest, std::size_t total) {
    // The length goes in first because the tail is padded with zero bits: a rest of "a" and one of
    // "a" plus a zero byte give the same tail word, and only the length tells them apart.
    std::uint64_t h = total * Odd3;
    for (const std::uint64_t lane : lanes) h = stir(h, settle(lane));
    const char* p = rest.data();
    const char* const end = p + rest.size();
    // A rest of 21 bytes gives two whole words here and a tail of 5 bytes.
    for (; end - p >= 8; p += 8) h = stir(h, word(p));
    std::uint64_t tail = 0;
    for (int shift = 0; p < end; ++p, shift += 8) tail |= std::uint64_t{static_cast<unsigned char>(*p)} << shift;
    return settle(stir(h, tail));
}

// Hashes the piece that starts at `offset`.
Result<std::uint64_t> hashPiece(int fd, std::size_t offset, std::size_t length) {
    const auto block = std::make_unique_for_overwrite<char[]>(ReadBlock);
    PieceHash hash(offset);
    for (std::size_t got = 0; got < length;) {
        const Result<std::size_t> n = readAt(fd, block.get(), std::min(ReadBlock, length - got), offset + got);
        if (!n) return n.error();
        // Without this a file cut short during the run would keep the loop going forever, as a
        // read at the end gives 0 bytes.
        if (n.value() == 0) return Error{ENODATA};  // shorter than its size said
        hash.add(std::string_view(block.get(), n.value()));
        got += n.value();
    }
    return hash.value();
}

}  // namespace

std::uint64_t hashBytes(std::string_view bytes, std::uint64_t seed) {
    std::uint64_t lanes[4];
    startLanes(lanes, seed);
    const std::size_t whole = bytes.size() / 32 * 32;
    stirBlocks(lanes, bytes.data(), whole);
    return finishLanes(lanes, bytes.substr(whole), bytes.size());
}

PieceHash::PieceHash(std::uint64_t offset) { startLanes(lanes_, offset); }

// A block that an earlier call cut off is made whole first.
void PieceHash::add(std::string_view bytes) {
    size_ += bytes.size();
    if (carriedSize_ > 0) {
        // With 20 bytes carried and 50 added, 12 complete the carried block, 32 of the other 38 go
        // straight into the lanes, and 6 are carried on.
        const std::size_t fill = std::min(32 - carriedSize_, bytes.size());
        std::memcpy(carried_ + carriedSize_, bytes.data(), fill);
        carriedSize_ += fill;
        bytes.remove_prefix(fill);
        if (carriedSize_ < 32) return;
        stirBlocks(lanes_, carried_, 32);
        carriedSize_ = 0;
    }
    const std::size_t whole = bytes.size() / 32 * 32;
    stirBlocks(lanes_, bytes.data(), whole);
    carriedSize_ = bytes.size() - whole;
    std::memcpy(carried_, bytes.data() + whole, carriedSize_);
}

// The lanes are only read, so more bytes may be added after asking for the value.
std::uint64_t PieceHash::value() const { return finishLanes(lanes_, std::string_view(carried_, carriedSize_), size_); }

void PieceHashes::add(std::string_view bytes) {
    while (!bytes.empty() && !stopped_) {
        // The number of finished pieces times the piece size is the offset of the new piece, the
        // same seed that hashPiece uses.
        if (inPiece_ == 0) current_ = PieceHash(hashes_.size() * DigestPiece);
        const std::size_t take = std::min(bytes.size(), DigestPiece - inPiece_);
        current_.add(bytes.substr(0, take));
        inPiece_ += take;
        bytes.remove_prefix(take);
        // An unfinished piece stays in current_ and never enters hashes_, so digestOf reads a
        // short last piece from the file.
        if (inPiece_ < DigestPiece) continue;
        hashes_.push_back(current_.value());
        inPiece_ = 0;
    }
}

Result<std::vector<std::uint64_t>> hashPieces(int fd, std::size_t first, std::size_t last, unsigned threads) {
    std::vector<std::uint64_t> hashes(last > first ? last - first : 0);
    std::vector<Status> read(hashes.size());
    // Each task writes only its own slots of hashes and read, so the tasks need no lock.
    runParallel(hashes.size(), threads, [&](std::size_t k) {
        const Result<std::uint64_t> hash = hashPiece(fd, (first + k) * DigestPiece, DigestPiece);
        if (hash) hashes[k] = hash.value();
        else read[k] = hash.error();
    }, [] {});
    // Errors are looked through in piece order, so the one returned does not depend on which
    // thread failed first.
    for (const Status& status : read)
        if (!status) return status.error();
    return hashes;
}

Result<FileDigest> digestOf(int fd, unsigned threads, std::span<const std::uint64_t> known, std::int64_t intactFrom,
                            std::int64_t intactTo) {
    const Result<std::int64_t> size = fileSize(fd);
    if (!size) return size.error();
    const auto bytes = static_cast<std::size_t>(size.value());
    // Rounded up: 2.5 MiB make 3 pieces, and an empty file makes none.
    const std::size_t pieces = (bytes + DigestPiece - 1) / DigestPiece;
    const auto isKnown = [&](std::size_t i) {
        const auto from = static_cast<std::int64_t>(i * DigestPiece);
        // The piece must lie wholly inside both the intact range and the file, so a shorter last
        // piece is always read.
        return i < known.size() && from >= intactFrom &&
               from + static_cast<std::int64_t>(DigestPiece) <= std::min(intactTo, size.value());
    };
    std::vector<std::uint64_t> hashes(pieces);
    std::vector<std::size_t> unknown;
    for (std::size_t i = 0; i < pieces; ++i) {
        if (isKnown(i)) hashes[i] = known[i];
        else unknown.push_back(i);
    }
    std::vector<Status> read(unknown.size());
    runParallel(unknown.size(), threads, [&](std::size_t k) {
        const std::size_t i = unknown[k];
        const Result<std::uint64_t> hash = hashPiece(fd, i * DigestPiece, std::min(DigestPiece, bytes - i * DigestPiece));
        if (hash) hashes[i] = hash.value();
        else read[k] = hash.error();
    }, [] {});
    for (const Status& status : read)
        if (!status) return status.error();
    const std::string_view all(reinterpret_cast<const char*>(hashes.data()), hashes.size() * sizeof(std::uint64_t));
    // The file size is the seed here, which sets apart files of different sizes with equally many
    // pieces.
    return FileDigest{size.value(), hashBytes(all, bytes)};
}

}  // namespace trevask
