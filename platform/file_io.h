// Files as the run needs them: a buffered output file that remembers its first
// error, and whole-file reading into one buffer reserved at the file's size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text_sink.h"

namespace trevask {

// A file opened for writing, created with mode 0666 (less the umask) or emptied.
// Writes go through a large buffer. The first failure is kept in error(); later
// writes are dropped. Closing on destruction ignores errors: call close() to see them.
class OutputFile final : public TextSink {
public:
    OutputFile() = default;
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens `path` anew (create or empty). Returns false and sets error() on failure.
    bool open(const std::string& path);
    // Takes over an already open descriptor, e.g. one from mkstemp.
    void adopt(int fd);
    void write(std::string_view text) override;
    // Appends `length` bytes of the open file `source` from `offset` on, copied by the
    // system where it can. A source shorter than that is a failure.
    void copyFrom(int source, std::size_t offset, std::size_t length);
    // Flushes and closes. Returns false when any write or the close failed.
    bool close();

    bool isOpen() const { return fd_ >= 0; }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

private:
    void flush();
    void writeAll(const char* data, std::size_t size);
    void fail(int err);

    int fd_ = -1;
    std::string buffer_;
    std::string error_;
};

// An open file descriptor, closed when it goes out of scope.
struct FileDescriptor {
    int fd = -1;
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : fd(descriptor) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
};

// A large byte buffer taken straight from the system, not zero-filled by the library
// and backed by huge pages where the system offers them, so that filling it costs
// little more than the copy. Moves, never copies.
class LargeBuffer {
public:
    LargeBuffer() = default;
    ~LargeBuffer();
    LargeBuffer(LargeBuffer&& other) noexcept;
    LargeBuffer& operator=(LargeBuffer&& other) noexcept;
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    // Makes room for at least `capacity` bytes, keeping the contents. Throws std::bad_alloc.
    void reserve(std::size_t capacity);
    char* data() { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    void resize(std::size_t size) { size_ = size; }  // within capacity()
    std::string_view view() const { return {data_, size_}; }
    void release();

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Reads the open file from its current position to its end into `text`, reserved at
// `sizeHint` bytes (0 when unknown). Returns 0, or the errno value of a failed read.
int readAll(int fd, LargeBuffer& text, std::size_t sizeHint);

// Reads the whole file into `text`, reserved at the file's size. Returns false and
// sets `error` to the system's reason when it cannot be opened or read.
bool readWholeFile(const std::string& path, LargeBuffer& text, std::string& error);

// Writes all of `text` at `offset` of the open file. Returns false with errno set.
bool writeAt(int fd, std::string_view text, std::size_t offset);

// The length of the file's text up to and including its last `mark` byte, or 0 when it
// holds none; -1 when it cannot be read.
long long lengthThroughLast(int fd, char mark);

// Whether the two paths name the same file: the same existing file (same device and
// inode), or, for a file not there yet, the same path once made absolute and normal
// with its links followed.
bool sameFile(const std::string& a, const std::string& b);

// The system's text for an errno value.
std::string systemReason(int err);

}  // namespace trevask
