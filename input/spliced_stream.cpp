/*
 * Serves a stream position by finding the segment that holds it and loading up to 64 KiB from
 * there, out of the file or out of text_. underflow() calls fetch() when the block is used up;
 * splice() cuts the segment list at the read position and appends the new text and the file's
 * rest. The segments follow one another without gaps. blockStart_ plus the offset in the block is
 * the stream position, so whatever empties the block must set blockStart_ too.
 */
#include "input/spliced_stream.h"

#include <algorithm>
#include <cstring>

#include "input/nexus_bounds.h"

namespace trevask {
namespace {

constexpr std::size_t BlockSize = std::size_t{64} << 10;

}  // namespace

SplicedBuffer::SplicedBuffer(ByteSource source, std::uint64_t size)
    : source_(std::move(source)), fileSize_(size), segments_{{0, size, true, 0}}, block_(std::make_unique_for_overwrite<char[]>(BlockSize)) {
    setg(block_.get(), block_.get(), block_.get());
}

std::uint64_t SplicedBuffer::position() const { return blockStart_ + static_cast<std::uint64_t>(gptr() - eback()); }

// With a file of 1000 bytes read up to 200, a text of 50 bytes and `resume` 900, the segments
// become 0-200 from the file, 200-250 from the text and 250-350 from file offset 900.
void SplicedBuffer::splice(std::string text, std::uint64_t resume) {
    const std::uint64_t at = position();
    auto segment = std::find_if(segments_.begin(), segments_.end(),
                                [&](const Segment& s) { return at < s.start + s.length; });
    if (segment == segments_.end()) --segment;
    // The segment being read ends here; the text and the file's rest follow.
    segment->length = at - segment->start;
    segments_.erase(segment + 1, segments_.end());
    // The watcher was fed the block up to its end: what follows `at` is given otherwise.
    if (bounds_ && fedTo_ > at) bounds_->takeBack(static_cast<std::size_t>(fedTo_ - at));
    // Lowered so that the bytes which now follow `at` are fed to the watcher in place of those
    // taken back.
    fedTo_ = std::min(fedTo_, at);
    text_ = std::move(text);
    segments_.push_back({at, text_.size(), false, 0});
    // The min() keeps the length from wrapping below zero when `resume` lies past the file's end:
    // the segment is then empty.
    segments_.push_back({at + text_.size(), fileSize_ - std::min(resume, fileSize_), true, resume});
    blockStart_ = at;
    setg(block_.get(), block_.get(), block_.get());
}

SplicedBuffer::int_type SplicedBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (held_ || !fetch()) return traits_type::eof();
    if (held_) {  // the watcher has the block: it is never handed on
        setg(eback(), egptr(), egptr());
        return traits_type::eof();
    }
    return traits_type::to_int_type(*gptr());
}

bool SplicedBuffer::fetch() {
    const std::uint64_t at = blockStart_ + static_cast<std::uint64_t>(egptr() - eback());
    blockStart_ = at;
    setg(block_.get(), block_.get(), block_.get());
    const auto segment = std::find_if(segments_.begin(), segments_.end(),
                                      [&](const Segment& s) { return at >= s.start && at < s.start + s.length; });
    if (segment == segments_.end()) return false;
    const std::uint64_t within = at - segment->start;
    // A block stops at its segment's end, so its bytes come from one origin only.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(BlockSize, segment->length - within));
    std::size_t got = want;
    if (segment->fromFile) {
        const Result<std::size_t> n = source_(block_.get(), want, segment->fileStart + within);
        failed_ = failed_ || !n;
        if (!n || *n == 0) return false;
        got = *n;
    } else {
        std::memcpy(block_.get(), text_.data() + within, want);
    }
    setg(block_.get(), block_.get(), block_.get() + got);
    if (bounds_ && at + got > fedTo_) {  // a block read again after a seek back is fed once
        // With fedTo_ at 100 and a block of 80 to 180, only 100 to 180 is fed. feed() stands
        // before the || below, so it is called even when held_ is already set, and held_ never
        // goes back to false.
        const std::uint64_t from = std::max(at, fedTo_);
        held_ = !bounds_->feed(std::string_view(block_.get() + (from - at), static_cast<std::size_t>(at + got - from))) || held_;
        fedTo_ = at + got;
    }
    return true;
}

// Calls fetch() directly, not underflow(), so it goes on reading after held_ is set. Each block is
// marked as used up, which leaves position() at its end.
void SplicedBuffer::drain() {
    while ((!bounds_ || !bounds_->passed()) && fetch()) setg(eback(), egptr(), egptr());
}

SplicedBuffer::pos_type SplicedBuffer::seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode mode) {
    const auto base = static_cast<off_type>(dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? position() : total());
    if (dir == std::ios_base::cur && offset == 0) return pos_type(base);
    return seekpos(pos_type(base + offset), mode);
}

SplicedBuffer::pos_type SplicedBuffer::seekpos(pos_type target, std::ios_base::openmode) {
    const auto at = static_cast<off_type>(target);
    if (at < 0 || static_cast<std::uint64_t>(at) > total()) return pos_type(off_type(-1));
    const auto to = static_cast<std::uint64_t>(at);
    // A target in the block, or just at its end, only moves the read pointer; any other leaves an
    // empty block at the target, and the next underflow() loads from there.
    if (to >= blockStart_ && to <= blockStart_ + static_cast<std::uint64_t>(egptr() - eback())) {
        setg(eback(), eback() + (to - blockStart_), egptr());
    } else {
        blockStart_ = to;
        setg(block_.get(), block_.get(), block_.get());
    }
    return target;
}

}  // namespace trevask
