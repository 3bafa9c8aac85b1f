// A file's bytes as a stream whose rest can be replaced, from where it is being read, by
// other text and then the file from a later offset: how NCL is handed a NEXUS file with
// the body of its matrix already read by our own reader.
#pragma once

#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "input/matrix_reader.h"

namespace trevask {

class NexusBounds;

class SplicedBuffer final : public std::streambuf {
public:
    SplicedBuffer(ByteSource source, std::uint64_t size);

    // The offset in the file of the next byte to be read; only before splice().
    std::uint64_t fileOffset() const { return position(); }
    // From the next byte to be read on, the stream gives `text`, then the file's bytes from
    // offset `resume` to its end. Positions (tellg, seekg) count the bytes the stream gives.
    void splice(std::string text, std::uint64_t resume);

    // Every byte the stream gives is fed to `bounds` once, in order, as it is read and
    // before it is handed on; the stream ends where `bounds` says no more may be handed
    // on. nullptr: none.
    void watch(NexusBounds* bounds) { bounds_ = bounds; }
    // Reads the rest of the stream for the watcher alone, up to its end or until the
    // watcher's bound is passed.
    void drain();
    // Whether a read of the file failed (the stream then ended there).
    bool failed() const { return failed_; }

protected:
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode) override;

private:
    // A run of the stream's bytes: from the file at `fileStart`, or from `text_`.
    struct Segment {
        std::uint64_t start = 0;  // in the stream
        std::uint64_t length = 0;
        bool fromFile = true;
        std::uint64_t fileStart = 0;
    };

    std::uint64_t position() const;
    // Reads the block that follows the one held; false at the end or on a failed read.
    bool fetch();
    std::uint64_t total() const { return segments_.back().start + segments_.back().length; }

    ByteSource source_;
    std::uint64_t fileSize_;
    std::vector<Segment> segments_;
    std::string text_;
    std::unique_ptr<char[]> block_;
    std::uint64_t blockStart_ = 0;  // stream position of the block's first byte
    NexusBounds* bounds_ = nullptr;
    std::uint64_t fedTo_ = 0;  // the stream position up to which the watcher was fed
    bool held_ = false;        // the watcher said to hand on no more
    bool failed_ = false;
};

}  // namespace trevask
