#include "platform/file_digest.h"

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/parallel.h"

namespace trevask {
namespace {

constexpr std::uint64_t Odd1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t Odd2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t Odd3 = 0x27D4EB2F165667C5ULL;

// A piece of a file is hashed on its own; the file's hash is that of its pieces' hashes.
// A piece is held while it is hashed, on every thread at once: 1 MiB pieces keep that
// to a mebibyte a thread (4 MiB ones added 60 MB to a run on 15 threads).
constexpr std::size_t Piece = std::size_t{1} << 20;

std::uint64_t word(const char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

std::uint64_t stir(std::uint64_t lane, std::uint64_t w) { return std::rotl(lane ^ (w * Odd2), 29) * Odd1; }

std::uint64_t settle(std::uint64_t h) {
    h ^= h >> 31;
    h *= Odd3;
    h ^= h >> 29;
    h *= Odd2;
    return h ^ (h >> 32);
}

// Hashes the piece that starts at `offset`.
Result<std::uint64_t> hashPiece(int fd, std::size_t offset, std::size_t length) {
    const auto block = std::make_unique_for_overwrite<char[]>(length);
    for (std::size_t got = 0; got < length;) {
        const Result<std::size_t> n = readAt(fd, block.get() + got, length - got, offset + got);
        if (!n) return n.error();
        if (n.value() == 0) return Error{ENODATA};  // shorter than its size said
        got += n.value();
    }
    return hashBytes(std::string_view(block.get(), length), offset);
}

}  // namespace

std::uint64_t hashBytes(std::string_view bytes, std::uint64_t seed) {
    // Four lanes, so that the multiplications of neighbouring words overlap.
    std::uint64_t lanes[4] = {seed + Odd1, seed ^ Odd2, seed - Odd3, ~seed};
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    for (; end - p >= 32; p += 32)
        for (int k = 0; k < 4; ++k) lanes[k] = stir(lanes[k], word(p + 8 * k));
    std::uint64_t h = bytes.size() * Odd3;
    for (const std::uint64_t lane : lanes) h = stir(h, settle(lane));
    for (; end - p >= 8; p += 8) h = stir(h, word(p));
    std::uint64_t tail = 0;
    for (int shift = 0; p < end; ++p, shift += 8) tail |= std::uint64_t{static_cast<unsigned char>(*p)} << shift;
    return settle(stir(h, tail));
}

Result<FileDigest> digestOf(int fd, unsigned threads) {
    const Result<std::int64_t> size = fileSize(fd);
    if (!size) return size.error();
    const auto bytes = static_cast<std::size_t>(size.value());
    const std::size_t pieces = (bytes + Piece - 1) / Piece;
    std::vector<std::uint64_t> hashes(pieces);
    std::vector<Status> read(pieces);
    runParallel(pieces, threads, [&](std::size_t i) {
        const Result<std::uint64_t> hash = hashPiece(fd, i * Piece, std::min(Piece, bytes - i * Piece));
        if (hash) hashes[i] = hash.value();
        else read[i] = hash.error();
    }, [] {});
    for (const Status& status : read)
        if (!status) return status.error();
    const std::string_view all(reinterpret_cast<const char*>(hashes.data()), hashes.size() * sizeof(std::uint64_t));
    return FileDigest{size.value(), hashBytes(all, bytes)};
}

}  // namespace trevask
