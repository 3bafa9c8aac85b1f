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

class SplicedBuffer final : public std::streambuf {
public:
    SplicedBuffer(ByteSource source, std::uint64_t size);

    // The offset in the file of the next byte to be read; only before splice().
    std::uint64_t fileOffset() const { return position(); }
    // From the next byte to be read on, the stream gives `text`, then the file's bytes from
    // offset `resume` to its end. Positions (tellg, seekg) count the bytes the stream gives.
    void splice(std::string text, std::uint64_t resume);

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
    std::uint64_t total() const { return segments_.back().start + segments_.back().length; }

    ByteSource source_;
    std::uint64_t fileSize_;
    std::vector<Segment> segments_;
    std::string text_;
    std::unique_ptr<char[]> block_;
    std::uint64_t blockStart_ = 0;  // stream position of the block's first byte
};

}  // namespace trevask
