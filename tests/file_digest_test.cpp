// A file's digest made from the hashes of its pieces as they were written must be the
// digest of the file as it lies, however the writes were cut, whatever the finish
// rewrote, and must read back only the pieces it did not see whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_digest.h"
#include "platform/output_target.h"
#include "support/files.h"

namespace trevask {
namespace {

using testing::bytesReadSoFar;
using testing::readFile;
using testing::TempDir;

// Bytes that differ from piece to piece and within each block of 32.
std::string someBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::uint64_t x = 0x9E3779B97F4A7C15ULL * (seed + 1);
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>('!' + x % 90);
    }
    return bytes;
}

FileDigest digestOfFile(const std::string& path) {
    Result<FileDescriptor> file = openForReading(path);
    EXPECT_TRUE(file.ok());
    const Result<FileDigest> digest = digestOf(file->get(), 1);
    EXPECT_TRUE(digest.ok());
    return digest.value();
}

// A piece read in blocks hashes as the piece read whole, its short tail included.
TEST(PieceHash, BytesAddedInAnyCutsHashAsTheBytesWhole) {
    const std::string bytes = someBytes(1000, 3);
    for (const std::size_t size : {0, 1, 7, 31, 32, 33, 95, 1000}) {
        for (const std::size_t cut : {1, 5, 32, 64, 1000}) {
            PieceHash hash(4096);
            for (std::size_t at = 0; at < size; at += cut) hash.add(std::string_view(bytes).substr(at, std::min(cut, size - at)));
            EXPECT_EQ(hash.value(), hashBytes(std::string_view(bytes).substr(0, size), 4096)) << size << " in cuts of " << cut;
        }
    }
}

TEST(PieceHashes, AnyCutOfTheWritesGivesTheHashesOfTheWholePieces) {
    const std::string bytes = someBytes(3 * DigestPiece + 12345, 1);
    const std::vector<std::vector<std::size_t>> cuts = {
        {bytes.size()},                         // one write
        {1, 31, 32, 33, 7, DigestPiece - 104},  // blocks of 32 cut everywhere, one piece ending on a cut
        {DigestPiece, DigestPiece, DigestPiece},
        {5, 2 * DigestPiece + 3},               // a write across two piece ends
    };
    for (const std::vector<std::size_t>& cut : cuts) {
        SCOPED_TRACE(cut.size());
        PieceHashes hashes;
        std::size_t at = 0;
        for (std::size_t k = 0; at < bytes.size(); ++k) {
            const std::size_t n = k < cut.size() ? cut[k] : 1000;  // the rest in small writes
            hashes.add(std::string_view(bytes).substr(at, n));
            at += n;
        }
        ASSERT_EQ(hashes.count(), 3u) << "the last, short piece is never known";
        for (std::size_t i = 0; i < hashes.count(); ++i)
            EXPECT_EQ(hashes[i], hashBytes(std::string_view(bytes).substr(i * DigestPiece, DigestPiece), i * DigestPiece))
                << "piece " << i;
    }
    PieceHashes stopped;
    stopped.add(std::string_view(bytes).substr(0, DigestPiece + 10));
    stopped.stop();
    stopped.add(std::string_view(bytes).substr(DigestPiece + 10));
    EXPECT_EQ(stopped.count(), 1u) << "nothing after a stop is known";
}

// How a file's first pass is written and finished.
struct Finish {
    const char* name;
    unsigned threads;        // 1: hashed as written; more: read back
    std::size_t room;        // kept at the start for the head
    std::size_t head;        // the head's length (room: fits exactly)
    std::size_t cutAtEnd;    // bytes of the first pass dropped at its end
    bool copiedMidway;       // a piece of the body copied in by the system
    std::size_t mostRead;    // the digest may read this much back
    bool readEarly = false;  // the pieces written are read back before the finish
};

class FinishedDigest : public ::testing::TestWithParam<Finish> {};

TEST_P(FinishedDigest, IsTheDigestOfTheFileAsItLies) {
    const Finish& f = GetParam();
    TempDir dir;
    const std::string copied = dir.write("copied", someBytes(DigestPiece / 2, 7));
    const std::string path = dir.file("out.nex");
    Result<std::unique_ptr<OutputTarget>> located = OutputTarget::locate(path, OutputTarget::Way::Replace);
    ASSERT_TRUE(located.ok());
    OutputTarget& target = *located.value();
    target.digestWhenFinished(f.threads);
    ASSERT_TRUE(target.open().ok());
    OutputFile& out = target.sink();
    out.write(std::string(f.room, ' '));
    const std::string body = someBytes(4 * DigestPiece + 777, 2);
    // Short writes that gather in the buffer, and long ones written from where they stand.
    for (std::size_t at = 0, k = 0; at < body.size(); ++k) {
        const std::size_t n = std::min(body.size() - at, k % 3 == 2 ? std::size_t{300000} : std::size_t{4099});
        out.write(std::string_view(body).substr(at, n));
        at += n;
        if (f.copiedMidway && k == 400) {
            Result<FileDescriptor> source = openForReading(copied);
            ASSERT_TRUE(source.ok());
            out.copyFrom(source->get(), 0, DigestPiece / 2);
        }
    }
    if (f.readEarly) {
        target.digestWrittenPieces();
        out.write("more after the pieces read back early\n");
    }
    if (f.head == 0) {
        ASSERT_TRUE(target.prepareCommit(true).ok());
    } else {
        const Result<std::int64_t> end = target.firstPassLength(nullptr);
        ASSERT_TRUE(end.ok());
        ASSERT_TRUE(target.finishAround(std::string(f.head, 'H'), f.room, end.value() - f.cutAtEnd, "END;\n").ok());
        ASSERT_TRUE(target.prepareCommit().ok());
    }
    // The pieces read back early are read on a thread of their own, which the first
    // asking waits for: the second shows what the digest reads besides.
    if (f.readEarly) {
        ASSERT_TRUE(target.finishedDigest(2).ok());
    }
    const std::uint64_t before = bytesReadSoFar();
    const Result<FileDigest> digest = target.finishedDigest(2);
    const std::uint64_t read = bytesReadSoFar() - before;
    ASSERT_TRUE(digest.ok());
    ASSERT_TRUE(target.commit().ok());
    EXPECT_EQ(digest.value(), digestOfFile(path));
    EXPECT_LE(read, f.mostRead);
    const std::string finished = readFile(path);
    const std::string lastWritten = f.readEarly ? "more after the pieces read back early\n" : body.substr(body.size() - 100);
    EXPECT_TRUE(finished.ends_with(f.head == 0 ? lastWritten : "END;\n"));
}

constexpr std::size_t P = DigestPiece;
constexpr std::size_t Whole = 5 * P;  // at least any file of the table

INSTANTIATE_TEST_SUITE_P(
    Finishes, FinishedDigest,
    ::testing::Values(
        // Hashed as written whole: only the last, short piece is read back.
        Finish{"as_written", 1, 0, 0, 0, false, P},
        // A head that fits its room: the first piece and the ones from the cut on.
        Finish{"head_in_its_room", 1, 5000, 5000, 0, false, 2 * P},
        Finish{"head_in_its_room_cut_end", 1, 5000, 5000, P + 3, false, 3 * P},
        // A head longer or shorter than its room moves the body: all is read.
        Finish{"head_shorter", 1, 5000, 4000, 0, false, Whole},
        // A copy by the system passes by the hashes: the pieces from there on are read.
        Finish{"copied_midway", 1, 0, 0, 0, true, Whole},
        // On several threads nothing is hashed as it is written: the file is read at
        // the end, but for the pieces read back early.
        Finish{"as_written_threads", 4, 0, 0, 0, false, Whole},
        Finish{"head_in_its_room_threads", 4, 5000, 5000, 0, false, Whole},
        Finish{"head_longer_threads", 4, 5000, 5001, 0, false, Whole},
        // Read back while it is written: the first piece (the head's), the ones still
        // in the buffer then, and the last; all when the head moved the body.
        Finish{"head_in_its_room_read_early", 4, 5000, 5000, 0, false, 3 * P, true},
        Finish{"head_longer_read_early", 4, 5000, 5001, 0, false, Whole, true}),
    [](const ::testing::TestParamInfo<Finish>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace trevask
