// Where a run's output file goes and how it gets there: written in place, or written
// beside the output under a temporary name and renamed over it only at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/file_io.h"
#include "platform/text_sink.h"

namespace trevask {

class OutputTarget {
public:
    enum class Way {
        InPlace,  // the output is created or emptied at once and is the only store
        Replace,  // a temporary file beside it, renamed over it by commit()
    };

    // Looks at the output path: a folder is refused (EISDIR); a device, a pipe or a path
    // that names one of the process's open descriptors is streamed, i.e. written once, at
    // the end (through that descriptor as it stands); a link is followed to the file it names.
    static Result<std::unique_ptr<OutputTarget>> locate(std::string path, Way way);
    ~OutputTarget();
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    // Creates the file that the first pass is written to: the output itself in place,
    // else a new temporary file with the mode and owner of the file it will replace.
    Status open();
    // Where the first pass is written.
    OutputFile& sink() { return file_; }
    const std::string& path() const { return path_; }
    Way way() const { return way_; }
    bool streamed() const { return streamed_; }

    // In place: closes the first pass and reads it back whole.
    Status readBack(LargeBuffer& text);
    // In place: empties the output to be written again through sink().
    Status startAgain();

    // Beside: the length of the first pass, through its last `mark` byte when given.
    Result<std::int64_t> firstPassLength(const char* mark);
    // Beside: finishes the file as `head`, the first pass's bytes [room, keepTo), then
    // `tail`. The head goes into the first `room` bytes when it fits them exactly;
    // otherwise the file is written anew around a copy made by the system.
    Status finishAround(std::string_view head, std::size_t room, std::int64_t keepTo, std::string_view tail);

    // Makes the output final: closes it in place, or renames the finished file over the output.
    Status commit();
    // Beside, for a file written whole through sink(): closes it and renames it over the output.
    Status commitAsWritten();

private:
    OutputTarget(std::string path, Way way) : path_(std::move(path)), way_(way) {}
    Result<FileDescriptor> createBeside(std::string& tempPath) const;
    Status finishBeside(std::string_view head, std::size_t room, std::int64_t keepTo, std::string_view tail);
    void removeTemporary(std::string& tempPath);

    std::string path_;
    Way way_;
    bool streamed_ = false;   // a device, a pipe or an open descriptor
    std::optional<int> descriptor_;  // the open descriptor of this process that the path names
    std::string targetPath_;  // the output with its links followed: what the rename replaces
    std::string firstPath_;   // the first pass beside the output, until finished
    std::string finalPath_;   // the finished file beside the output, until renamed
    OutputFile file_;
};

}  // namespace trevask
