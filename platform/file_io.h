// Files as the run needs them: descriptors that close themselves, a buffered output
// file that keeps its first error, large buffers from the system and whole-file reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/text_sink.h"

namespace trevask {

class PieceHashes;

// An open file descriptor, closed when it goes out of scope. Moves, never copies.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : fd_(descriptor) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release();
    // Closes it now; the error of close(), if any.
    Status close();

private:
    int fd_ = -1;
};

// Opens `path` read-only. Fails with the system's error.
Result<FileDescriptor> openForReading(const std::string& path);

// A file written through a large buffer. The first failure is kept in error() and
// later writes are dropped, so a writer checks once, at the end. Closing on
// destruction ignores errors: call close() to see them.
class OutputFile final : public TextSink {
public:
    OutputFile();
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens `path` anew: created with mode 0666 less the umask, or emptied.
    Status open(const std::string& path);
    // Writes through `fd` from here on; the file owns it and closes it.
    void adopt(FileDescriptor fd);
    void write(std::string_view text) override;
    // After what is buffered, in as few system calls as the system allows, uncopied.
    void writeParts(const std::vector<std::string_view>& texts) override;
    // Appends `length` bytes of the open file `source` from `offset` on, copied by the
    // system where it can. A source shorter than that is a failure (ENODATA).
    void copyFrom(int source, std::size_t offset, std::size_t length);
    // Keeps `error` as the file's failure, as a failed write would: for a read whose
    // bytes were to be written here.
    void failWith(Error error) { fail(error); }
    // Hashes every byte written from here on (from the file's start, as opened or
    // adopted) in the pieces of a file digest, before each write call; bytes that pass
    // by them (copyFrom's) stop the hashes.
    void hashAsWritten();
    // Those hashes, while hashAsWritten() holds.
    const PieceHashes* pieceHashes() const { return hashes_.get(); }
    // Writes what is buffered; the descriptor stays open.
    Status flush();
    // Flushes and closes. The first failure of any write, or of the close.
    Status close();

    int descriptor() const { return fd_.get(); }
    bool isOpen() const { return fd_.isOpen(); }
    bool failed() const { return !error_.ok(); }
    Status error() const { return error_; }

private:
    void writeAll(const char* data, std::size_t size);
    void writeAfterBuffer(std::string_view text);
    void fail(Error error);
    void hash(std::string_view first, std::string_view second = {});

    FileDescriptor fd_;
    std::string buffer_;
    Status error_;
    std::unique_ptr<PieceHashes> hashes_;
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
// `sizeHint` bytes (0 when unknown).
Status readAll(int fd, LargeBuffer& text, std::size_t sizeHint);

// Reads the whole file at `path` into `text`, reserved at the file's size.
Status readWholeFile(const std::string& path, LargeBuffer& text);

// Reads up to `size` bytes at `offset`, retrying on EINTR: the count, 0 at the end.
Result<std::size_t> readAt(int fd, char* into, std::size_t size, std::size_t offset);

// Writes all of `text` at `offset` of the open file.
Status writeAt(int fd, std::string_view text, std::size_t offset);

// Moves `length` bytes of the open file from offset `from` to offset `to`, the two
// ranges overlapping or not, through one block of memory: a file is shifted in place
// without a second copy on disk. A file that ends before `from` + `length` is a
// failure (ENODATA).
Status moveWithin(int fd, std::size_t from, std::size_t to, std::size_t length);

// The length of the file's text up to and including its last `mark` byte, 0 when it
// holds none. A file that ends before its size says is a failure (ENODATA).
Result<std::int64_t> lengthThroughLast(int fd, char mark);

// The size of the open file.
Result<std::int64_t> fileSize(int fd);

// What kind of file a descriptor or path names, and its size.
struct FileInfo {
    bool regular = false;
    bool folder = false;
    std::int64_t size = 0;
};
Result<FileInfo> fileInfo(int fd);
Result<FileInfo> fileInfo(const std::string& path);

// Whether the descriptor is a terminal (false when it is closed).
bool isTerminal(int fd);

// Reads up to `size` bytes from the file's position, retrying on EINTR: the count, 0 at the end.
Result<std::size_t> readSome(int fd, char* into, std::size_t size);

// The file a path names once its symbolic links are followed, even to a file that does
// not exist yet.
std::string followLinks(std::string path);

// Whether the two paths name the same file: the same existing file (same device and
// inode), or, for a file not there yet, the same path once made absolute and normal
// with its links followed.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace trevask
