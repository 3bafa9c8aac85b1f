// Files as the run needs them: a buffered output file that remembers its first
// error, and whole-file reading into one buffer reserved at the file's size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "nexus/text_sink.h"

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

// Reads the whole file into `text`, reserved at the file's size. Returns false and
// sets `error` to the system's reason when it cannot be opened or read.
bool readWholeFile(const std::string& path, std::string& text, std::string& error);

// Whether the two paths name the same existing file (same device and inode).
bool sameFile(const std::string& a, const std::string& b);

// The system's text for an errno value.
std::string systemReason(int err);

}  // namespace trevask
