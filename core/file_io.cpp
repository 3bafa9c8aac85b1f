/*
 * Writes output through a one-megabyte buffer to a file descriptor, and reads whole files into a
 * string. An OutputFile gets its descriptor from open or adopt, gathers text in write and passes
 * it on through flush and writeAll. The first error text doubles as the failed flag, so after it
 * writes do nothing until open or adopt clears it. Text still in the buffer reaches the file only
 * through close, since the destructor drops it.
 */
#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trevask {
namespace {

constexpr std::size_t BufferSize = std::size_t{1} << 20;

}  // namespace

std::string systemReason(int err) { return std::strerror(err); }

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool OutputFile::open(const std::string& path) {
    if (fd_ >= 0) close();
    error_.clear();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        fail(errno);
        return false;
    }
    buffer_.reserve(BufferSize);
    return true;
}

void OutputFile::adopt(int fd) {
    if (fd_ >= 0) close();
    error_.clear();
    fd_ = fd;
    buffer_.reserve(BufferSize);
}

void OutputFile::write(std::string_view text) {
    if (fd_ < 0 || failed()) return;
    // Emptying the buffer before a large piece goes out directly keeps the bytes in order, and the
    // buffer never outgrows its reserved size.
    if (buffer_.size() + text.size() > BufferSize) flush();
    if (text.size() >= BufferSize) {
        writeAll(text.data(), text.size());  // large pieces skip the copy
    } else {
        buffer_.append(text);
    }
}

void OutputFile::flush() {
    if (!buffer_.empty()) writeAll(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void OutputFile::writeAll(const char* data, std::size_t size) {
    while (size > 0 && !failed()) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
            return;
        }
        // The system may take only part of the data, so the loop goes on from the first byte not
        // yet taken.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

bool OutputFile::close() {
    if (fd_ < 0) return !failed();
    flush();
    if (::close(fd_) != 0 && !failed()) fail(errno);
    fd_ = -1;
    buffer_.clear();
    buffer_.shrink_to_fit();
    return !failed();
}

void OutputFile::fail(int err) {
    if (error_.empty()) error_ = systemReason(err);
}

bool readWholeFile(const std::string& path, std::string& text, std::string& error) {
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = systemReason(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0) text.reserve(static_cast<std::size_t>(info.st_size));
    int readError = 0;
    // Each turn stretches text to its capacity, reads into the new part and cuts it back to what
    // came. Only a read of 0 bytes or an error other than EINTR ends the loop.
    for (;;) {
        // The file may have grown since fstat: make room rather than stop short.
        if (text.capacity() == text.size()) text.reserve(text.size() + (std::size_t{1} << 16));
        const std::size_t old = text.size();
        text.resize(text.capacity());
        const ssize_t n = ::read(fd, text.data() + old, text.size() - old);
        text.resize(old + (n > 0 ? static_cast<std::size_t>(n) : 0));
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readError = errno;
        break;
    }
    ::close(fd);
    if (readError != 0) error = systemReason(readError);
    return readError == 0;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    // A path that does not exist yet matches nothing, not even itself. stat follows links, so a
    // link and its target match.
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace trevask
