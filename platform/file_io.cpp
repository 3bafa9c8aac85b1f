#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <utility>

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
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void OutputFile::copyFrom(int source, std::size_t offset, std::size_t length) {
    if (fd_ < 0 || failed()) return;
    flush();
    auto from = static_cast<loff_t>(offset);
    while (length > 0 && !failed()) {
        const ssize_t n = ::copy_file_range(source, &from, fd_, nullptr, length, 0);
        if (n > 0) {
            length -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return fail(ENODATA);
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return fail(errno);
        break;  // this system cannot copy between these files: copy through memory
    }
    std::string block(std::min(length, BufferSize), '\0');
    while (length > 0 && !failed()) {
        const ssize_t n = ::pread(source, block.data(), std::min(length, block.size()), from);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n < 0 ? errno : ENODATA);
        writeAll(block.data(), static_cast<std::size_t>(n));
        from += n;
        length -= static_cast<std::size_t>(n);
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

LargeBuffer::~LargeBuffer() { release(); }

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
    const std::size_t rounded = (capacity + HugePage - 1) / HugePage * HugePage;
    void* fresh = data_ ? ::mremap(data_, capacity_, rounded, MREMAP_MAYMOVE)
                        : ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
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

int readAll(int fd, LargeBuffer& text, std::size_t sizeHint) {
    text.resize(0);
    // One byte more than the size, so that the end is seen without growing.
    text.reserve(sizeHint > 0 ? sizeHint + 1 : std::size_t{1} << 20);
    for (;;) {
        if (text.size() == text.capacity()) text.reserve(text.capacity() * 2);  // the file grew
        const ssize_t n = ::read(fd, text.data() + text.size(), text.capacity() - text.size());
        if (n > 0) {
            text.resize(text.size() + static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? errno : 0;
    }
}

FileDescriptor::~FileDescriptor() {
    if (fd >= 0) ::close(fd);
}

bool readWholeFile(const std::string& path, LargeBuffer& text, std::string& error) {
    text.resize(0);
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) {
        error = systemReason(errno);
        return false;
    }
    struct stat info {};
    const bool sized = ::fstat(file.fd, &info) == 0 && info.st_size > 0;
    const int readError = readAll(file.fd, text, sized ? static_cast<std::size_t>(info.st_size) : 0);
    if (readError != 0) error = systemReason(readError);
    return readError == 0;
}

bool writeAt(int fd, std::string_view text, std::size_t offset) {
    while (!text.empty()) {
        const ssize_t n = ::pwrite(fd, text.data(), text.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::size_t>(n);
    }
    return true;
}

long long lengthThroughLast(int fd, char mark) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return -1;
    char block[1 << 16];
    for (off_t end = info.st_size; end > 0;) {
        const off_t begin = end > static_cast<off_t>(sizeof block) ? end - static_cast<off_t>(sizeof block) : 0;
        const ssize_t n = ::pread(fd, block, static_cast<std::size_t>(end - begin), begin);
        if (n < 0 && errno == EINTR) continue;
        if (n != end - begin) return -1;
        for (ssize_t i = n; i > 0; --i)
            if (block[i - 1] == mark) return begin + i;
        end = begin;
    }
    return 0;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    const bool aThere = ::stat(a.c_str(), &sa) == 0, bThere = ::stat(b.c_str(), &sb) == 0;
    if (aThere && bThere) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (aThere || bThere || a.empty() || b.empty()) return false;
    std::error_code failedA, failedB;
    const auto pathA = std::filesystem::weakly_canonical(a, failedA);
    const auto pathB = std::filesystem::weakly_canonical(b, failedB);
    return !failedA && !failedB && pathA == pathB;
}

}  // namespace trevask
