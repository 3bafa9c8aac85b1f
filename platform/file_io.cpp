/*
 * Wraps the POSIX file calls so that interrupted calls are retried and failures come back as
 * values. OutputFile gathers short texts in a buffer and sends long ones straight to the system;
 * its first error stays until the next open or adopt, and later writes do nothing, so a caller may
 * write freely and check once at close. Paths that go around the buffer empty it first, which
 * keeps the bytes in the order of the calls. The other functions read, write, move or search at
 * given offsets, grow a memory mapping for whole files, and compare paths.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <new>
#include <utility>
#include <vector>

#include "platform/file_digest.h"

namespace trevask {
namespace {

constexpr std::size_t BufferSize = std::size_t{1} << 20;
// A text this long is written from where it stands, after the buffer, not copied into
// it. (Shorter ones are copied: the buffer is written from the cache in large calls.)
constexpr std::size_t DirectWrite = std::size_t{1} << 18;

}  // namespace

std::string systemReason(Error error) { return std::strerror(error.code); }

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

int FileDescriptor::release() { return std::exchange(fd_, -1); }

Status FileDescriptor::close() {
    if (fd_ < 0) return {};
    // The descriptor is given up before the result is known. On Linux it is released even when
    // close reports EINTR, and a second try could close a descriptor that another thread has just
    // opened.
    const int result = ::close(std::exchange(fd_, -1));
    if (result != 0 && errno != EINTR) return lastError();
    return {};
}

Result<FileDescriptor> openForReading(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return lastError();
    return FileDescriptor(fd);
}

OutputFile::OutputFile() = default;
OutputFile::~OutputFile() = default;

Status OutputFile::open(const std::string& path) {
    // The error of a file still open is dropped here, so a caller who needs it must call close()
    // first.
    if (isOpen()) (void)close();
    error_ = {};
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        // The error is also kept in the object: writes to the unopened file are skipped, and
        // close() reports it again.
        fail(lastError());
        return error_;
    }
    adopt(FileDescriptor(fd));
    return {};
}

void OutputFile::adopt(FileDescriptor fd) {
    if (isOpen()) (void)close();
    // Hashing ends with the old file, so hashAsWritten() has to come after open() or adopt(). It
    // must also come before the first write, as PieceHashes counts its offsets from the first byte
    // it sees.
    hashes_.reset();
    error_ = {};
    fd_ = std::move(fd);
    buffer_.reserve(BufferSize);
}

void OutputFile::hashAsWritten() { hashes_ = std::make_unique<PieceHashes>(); }

// A hash that cannot be kept (no memory for it) only means reading the file at the end.
void OutputFile::hash(std::string_view first, std::string_view second) {
    if (!hashes_) return;
    try {
        hashes_->add(first);
        hashes_->add(second);
    } catch (const std::bad_alloc&) {
        // The failed call may have left the hashes in the middle of a piece, so nothing more may
        // be added. The pieces finished before stay valid.
        hashes_->stop();
    }
}

void OutputFile::write(std::string_view text) {
    if (!isOpen() || failed()) return;
    if (text.size() >= DirectWrite) return writeAfterBuffer(text);
    // A text that gets here is shorter than DirectWrite, so it fits after a flush and the buffer
    // never outgrows the space reserved in adopt().
    if (buffer_.size() + text.size() > BufferSize) (void)flush();
    buffer_.append(text);
}

// The buffer and then `text`, in one system call where the system takes it all.
void OutputFile::writeAfterBuffer(std::string_view text) {
    // Both parts are hashed once, before the loop, so a partial write that is continued does not
    // count bytes twice.
    hash(buffer_, text);
    std::size_t done = 0;
    const std::size_t total = buffer_.size() + text.size();
    while (done < total && !failed()) {
        iovec parts[2];
        int count = 0;
        if (done < buffer_.size()) parts[count++] = {buffer_.data() + done, buffer_.size() - done};
        // With 1,000 bytes buffered and a first call that takes 1,200, the next call leaves out
        // the buffer and starts at byte 200 of the text.
        const std::size_t fromText = done > buffer_.size() ? done - buffer_.size() : 0;
        parts[count++] = {const_cast<char*>(text.data()) + fromText, text.size() - fromText};
        const ssize_t n = ::writev(fd_.get(), parts, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(lastError());
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Cleared after a failure too, so that a later flush does not send these bytes again.
    buffer_.clear();
}

void OutputFile::writeParts(const std::vector<std::string_view>& texts) {
    if (!isOpen() || failed()) return;
    (void)flush();
    // The entries point at the caller's bytes, which must stay in place until this returns.
    std::vector<iovec> parts;
    for (const std::string_view text : texts) {
        if (text.empty()) continue;
        hash(text);
        parts.push_back({const_cast<char*>(text.data()), text.size()});
    }
    for (std::size_t first = 0; first < parts.size() && !failed();) {
        // The system refuses a call with more than IOV_MAX parts, so a longer list goes out in
        // several calls.
        const int count = static_cast<int>(std::min<std::size_t>(parts.size() - first, IOV_MAX));
        ssize_t n = ::writev(fd_.get(), parts.data() + first, count);
        if (n < 0) {
            // After EINTR the same parts are tried again; any other error is recorded and ends the
            // loop through failed().
            if (errno != EINTR) fail(lastError());
            continue;
        }
        // Past the parts written whole, and into the one written in part.
        for (; first < parts.size() && static_cast<std::size_t>(n) >= parts[first].iov_len; ++first)
            n -= static_cast<ssize_t>(parts[first].iov_len);
        // For parts of 10 and 20 bytes and a write of 15, the first part is passed over, n drops
        // to 5, and the second part goes on from its byte 5 with 15 left.
        if (n > 0) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + n;
            parts[first].iov_len -= static_cast<std::size_t>(n);
        }
    }
}

Status OutputFile::flush() {
    if (!buffer_.empty()) writeAll(buffer_.data(), buffer_.size());
    // Emptied even when the write failed: the kept error already marks the file as incomplete.
    buffer_.clear();
    return error_;
}

void OutputFile::writeAll(const char* data, std::size_t size) {
    if (failed()) return;
    // Hashed once for the whole range, ahead of the loop that may need several calls to write it.
    hash(std::string_view(data, size));
    while (size > 0 && !failed()) {
        const ssize_t n = ::write(fd_.get(), data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(lastError());
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void OutputFile::copyFrom(int source, std::size_t offset, std::size_t length) {
    if (!isOpen() || failed()) return;
    (void)flush();
    if (hashes_) hashes_->stop();  // the system's copy passes by hash()
    auto from = static_cast<loff_t>(offset);
    while (length > 0 && !failed()) {
        // A null target offset makes the system write at the file's own position and advance it,
        // which is why the buffer had to be flushed first. It also advances `from` by the bytes
        // copied.
        const ssize_t n = ::copy_file_range(source, &from, fd_.get(), nullptr, length, 0);
        if (n > 0) {
            length -= static_cast<std::size_t>(n);
            continue;
        }
        // The source ended before `length` bytes were copied.
        if (n == 0) return fail(Error{ENODATA});
        const Error error = lastError();
        if (error.code == EINTR) continue;
        // The system cannot copy between these files (EBADF: into one opened for appending):
        // copy through memory, where a real fault shows again.
        if (error.code != EXDEV && error.code != ENOSYS && error.code != EINVAL && error.code != EOPNOTSUPP &&
            error.code != EBADF)
            return fail(error);
        // The loop below carries on from what is left: `from` and `length` already account for the
        // bytes the system copied.
        break;
    }
    std::string block(std::min(length, BufferSize), '\0');
    while (length > 0 && !failed()) {
        const Result<std::size_t> n = readAt(source, block.data(), std::min(length, block.size()),
                                             static_cast<std::size_t>(from));
        if (!n) return fail(n.error());
        if (n.value() == 0) return fail(Error{ENODATA});
        // Goes past the buffer, which was flushed above and is still empty, so the order holds.
        writeAll(block.data(), n.value());
        from += static_cast<loff_t>(n.value());
        length -= n.value();
    }
}

Status OutputFile::close() {
    // A second close, or one after a failed open, returns the error that was kept.
    if (!isOpen()) return error_;
    (void)flush();
    // Some file systems report a failed write only at close, so its result counts unless an
    // earlier error is already held.
    if (const Status closed = fd_.close(); !closed && !failed()) fail(closed.error());
    buffer_.clear();
    buffer_.shrink_to_fit();
    return error_;
}

void OutputFile::fail(Error error) {
    // Only the first failure is kept, as the later ones are often its consequences.
    if (!failed()) error_ = error;
}

LargeBuffer::~LargeBuffer() { release(); }

// The source is left without a mapping, so its destructor has nothing to unmap.
LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void LargeBuffer::reserve(std::size_t capacity) {
    constexpr std::size_t HugePage = std::size_t{2} << 20;
    if (capacity <= capacity_) return;
    // Rounded up to whole 2 MiB steps: 5,000,000 bytes become 6,291,456. The rounded size is kept
    // as the capacity because mremap and munmap need the length of the mapping.
    const std::size_t rounded = (capacity + HugePage - 1) / HugePage * HugePage;
    // Growing keeps the contents but may move them, so pointers into the buffer do not outlast
    // this call.
    void* fresh = data_ ? ::mremap(data_, capacity_, rounded, MREMAP_MAYMOVE)
                        : ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // When growing fails the old mapping is untouched and the members still describe it.
    if (fresh == MAP_FAILED) throw std::bad_alloc();
    ::madvise(fresh, rounded, MADV_HUGEPAGE);  // advice only: without huge pages it still works
    data_ = static_cast<char*>(fresh);
    capacity_ = rounded;
}

void LargeBuffer::release() {
    if (data_) ::munmap(data_, capacity_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

Status readAll(int fd, LargeBuffer& text, std::size_t sizeHint) {
    text.resize(0);
    // One byte more than the size, so that the end is seen without growing.
    text.reserve(sizeHint > 0 ? sizeHint + 1 : std::size_t{1} << 20);
    for (;;) {
        // A full buffer must grow before the read: asking for 0 bytes would return 0 and look like
        // the end of the file.
        if (text.size() == text.capacity()) text.reserve(text.capacity() * 2);  // the file grew
        const ssize_t n = ::read(fd, text.data() + text.size(), text.capacity() - text.size());
        if (n > 0) {
            text.resize(text.size() + static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) return {};
        const Error error = lastError();
        if (error.code != EINTR) return error;
    }
}

Status readWholeFile(const std::string& path, LargeBuffer& text) {
    // Emptied before the open, so that a failure does not leave the text of an earlier file
    // behind.
    text.resize(0);
    Result<FileDescriptor> file = openForReading(path);
    if (!file) return file.error();
    const Result<std::int64_t> size = fileSize(file->get());
    // A size that is unknown or 0 is no error here: pipes and some system files report none, and
    // readAll then reads until the end without a hint.
    return readAll(file->get(), text, size && size.value() > 0 ? static_cast<std::size_t>(size.value()) : 0);
}

Result<std::size_t> readAt(int fd, char* into, std::size_t size, std::size_t offset) {
    for (;;) {
        // pread leaves the file position alone, so several threads can read through one
        // descriptor. It may return fewer bytes than asked, and 0 at the end, so callers that need
        // them all must loop.
        const ssize_t n = ::pread(fd, into, size, static_cast<off_t>(offset));
        if (n >= 0) return static_cast<std::size_t>(n);
        const Error error = lastError();
        if (error.code != EINTR) return error;
    }
}

Status writeAt(int fd, std::string_view text, std::size_t offset) {
    // Repeats until everything is written, as one call may take only part. After an error, the
    // bytes before the failure are already in the file.
    while (!text.empty()) {
        const ssize_t n = ::pwrite(fd, text.data(), text.size(), static_cast<off_t>(offset));
        if (n < 0) {
            const Error error = lastError();
            if (error.code == EINTR) continue;
            return error;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::size_t>(n);
    }
    return {};
}

Result<std::int64_t> fileSize(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return lastError();
    return static_cast<std::int64_t>(info.st_size);
}

namespace {

FileInfo infoOf(const struct stat& info) {
    return {S_ISREG(info.st_mode), S_ISDIR(info.st_mode), static_cast<std::int64_t>(info.st_size)};
}

}  // namespace

Result<FileInfo> fileInfo(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return lastError();
    return infoOf(info);
}

Result<FileInfo> fileInfo(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so the answer describes the file a link leads to.
    if (::stat(path.c_str(), &info) != 0) return lastError();
    return infoOf(info);
}

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

Result<std::size_t> readSome(int fd, char* into, std::size_t size) {
    for (;;) {
        // Reads from the current position and advances it, so unlike readAt it also works on pipes
        // and terminals.
        const ssize_t n = ::read(fd, into, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        const Error error = lastError();
        if (error.code != EINTR) return error;
    }
}

Status moveWithin(int fd, std::size_t from, std::size_t to, std::size_t length) {
    if (from == to || length == 0) return {};
    std::string block;
    // Moving forward, the end goes first so that no byte is overwritten before it moved.
    const bool forward = to > from;
    for (std::size_t moved = 0; moved < length;) {
        const std::size_t piece = std::min(BufferSize, length - moved);
        // Moving 2.5 MiB forward takes the pieces at 1.5 MiB, 0.5 MiB and then 0, the last one
        // half a MiB long.
        const std::size_t at = forward ? length - moved - piece : moved;
        block.resize(piece);
        // The piece is read in full before any of it is written, so source and target may overlap
        // even within one piece. An error part-way leaves the range partly moved.
        for (std::size_t got = 0; got < piece;) {
            const Result<std::size_t> n = readAt(fd, block.data() + got, piece - got, from + at + got);
            if (!n) return n.error();
            if (*n == 0) return Error{ENODATA};
            got += *n;
        }
        if (Status written = writeAt(fd, block, to + at); !written) return written;
        moved += piece;
    }
    return {};
}

Result<std::int64_t> lengthThroughLast(int fd, char mark) {
    const Result<std::int64_t> size = fileSize(fd);
    if (!size) return size.error();
    char block[1 << 16];
    // Goes back from the end in blocks of 64 KiB, so a mark near the end is found without reading
    // the rest of the file.
    for (std::int64_t end = size.value(); end > 0;) {
        const std::int64_t begin = std::max<std::int64_t>(0, end - static_cast<std::int64_t>(sizeof block));
        const auto want = static_cast<std::size_t>(end - begin);
        // A read may give fewer bytes than asked; only the end of the file stops it.
        for (std::size_t got = 0; got < want;) {
            const Result<std::size_t> n = readAt(fd, block + got, want - got, static_cast<std::size_t>(begin) + got);
            if (!n) return n.error();
            if (n.value() == 0) return Error{ENODATA};  // shorter than its size said
            got += n.value();
        }
        // The result counts the mark itself: for "ab]c" and ']' it is 3. Without any mark, or in
        // an empty file, it is 0.
        for (std::size_t i = want; i > 0; --i)
            if (block[i - 1] == mark) return begin + static_cast<std::int64_t>(i);
        end = begin;
    }
    return std::int64_t{0};
}

std::string followLinks(std::string path) {
    namespace fs = std::filesystem;
    std::error_code failed;
    // The limit ends the walk when links lead in a circle. A link whose target does not exist is
    // still followed, which gives the path that writing through it would create.
    for (int hops = 0; hops < 40 && fs::is_symlink(path, failed); ++hops) {
        const fs::path target = fs::read_symlink(path, failed);
        if (failed) break;
        // A relative target counts from the folder of the link, not from the working directory:
        // /data/out pointing to run/x becomes /data/run/x.
        path = (target.is_absolute() ? target : fs::path(path).parent_path() / target).string();
    }
    return path;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    const bool aThere = ::stat(a.c_str(), &sa) == 0, bThere = ::stat(b.c_str(), &sb) == 0;
    // Device and inode together identify a file, so hard links and different spellings of a path
    // count as the same.
    if (aThere && bThere) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // If only one of them exists they cannot be the same file.
    if (aThere || bThere || a.empty() || b.empty()) return false;
    std::error_code failedA, failedB;
    // Neither exists yet, so only the paths can be compared. Links are followed first because
    // weakly_canonical resolves just the part of a path that exists, and would leave a link to a
    // missing file as it is.
    const auto pathA = std::filesystem::weakly_canonical(followLinks(a), failedA);
    const auto pathB = std::filesystem::weakly_canonical(followLinks(b), failedB);
    return !failedA && !failedB && pathA == pathB;
}

}  // namespace trevask
