// Where a run's output file goes and how it gets there: written in place, or written
// beside the output into a file without a name, put in place only at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/file_digest.h"
#include "platform/file_io.h"
#include "platform/text_sink.h"

namespace trevask {

class SideTask;

class OutputTarget {
public:
    enum class Way {
        InPlace,  // the output is created or emptied at once and is the only store
        Replace,  // a file without a name beside it, put in place by commit()
    };

    // Looks at the output path: a folder (EISDIR), a descriptor open for reading only
    // (EBADF) and a path that cannot be looked up (a loop of links, ELOOP) are refused; a
    // device, a pipe or a path that names one of the process's open descriptors is
    // streamed, i.e. written once, at the end (through that descriptor as it stands); a
    // link is followed to the file it names.
    static Result<std::unique_ptr<OutputTarget>> locate(std::string path, Way way);
    ~OutputTarget();
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    // Creates the file that the first pass is written to: the output itself in place,
    // else a new file with the mode and owner of the file it will replace, unnamed where
    // the file system allows (so that nothing is left however the program ends), hidden
    // and removed on the stop signals elsewhere. It lies in the output's folder, or for
    // a streamed output in TMPDIR (else /tmp). An existing output that cannot be
    // written is refused here, before any dataset is read.
    Status open();
    // Where the first pass is written.
    OutputFile& sink() { return file_; }
    const std::string& path() const { return path_; }
    Way way() const { return way_; }
    bool streamed() const { return streamed_; }
    // The folder of the first pass when it is not the output's (a streamed output's
    // TMPDIR), as long as the failure of the run is there and not in the output itself.
    const std::string& temporaryFolder() const { return writingOutput_ ? none_ : temporaryFolder_; }
    // Whether that folder is TMPDIR's, not /tmp for want of it.
    bool temporaryFolderFromTmpdir() const { return fromTmpdir_; }

    // In place: closes the first pass and reads it back whole.
    Status readBack(LargeBuffer& text);
    // In place: empties the output to be written again through sink().
    Status startAgain();

    // Beside: the length of the first pass, through its last `mark` byte when given.
    Result<std::int64_t> firstPassLength(const char* mark);
    // Beside: finishes the file as `head`, the first pass's bytes [room, keepTo), then
    // `tail`: in the first pass's own file, which moves within itself when the head
    // does not fit the room; for a streamed output, written once to the output.
    Status finishAround(std::string_view head, std::size_t room, std::int64_t keepTo, std::string_view tail);

    // Readies the output for commit(): closes it and, beside, links the finished file
    // under a hidden name next to the output, so that only the rename is left. A run
    // that writes several files readies them all before it puts any in place, so that
    // a failure to flush or link changes none. `asWritten` for a file written whole
    // through sink().
    Status prepareCommit(bool asWritten = false);
    // Makes the output final: closes it in place, or puts the finished file in the
    // output's place (linked and renamed over it).
    Status commit();
    // Beside, for a file written whole through sink(): puts it in the output's place.
    Status commitAsWritten();

    // Whether commit puts a finished file of this run in the output's place.
    bool placesFinishedFile() const { return awaitsPlacing() && !removeOnCommit_; }
    // Beside, called before open(): finishedDigest() will be asked for, on `threads`
    // (0: one per core). On one thread the first pass is hashed as it is written, so
    // that the digest reads back only what the finish changed.
    void digestWhenFinished(unsigned threads) { digestThreads_ = threads; }
    // On more threads: the bytes written so far stay as they are (the room of a head
    // aside, which finishAround() tells), so their whole pieces are hashed now, read
    // back on a thread of its own while the writing goes on.
    void digestWrittenPieces();
    // Beside, once readied: the size and hash of the finished file.
    Result<FileDigest> finishedDigest(unsigned threads);

    // The steps by which FileSetCommit puts a readied file in place among others.
    // Beside, the output is to be removed instead of replaced (a file of the run's set
    // that this run does not write).
    void removeOnCommit() { removeOnCommit_ = true; }
    // Keeps what the output's name leads to under a hidden name until dropReplaced(),
    // so that place() can be undone. A folder there is refused (EISDIR).
    Status keepReplaced();
    // Renames the finished file over the output (or removes the output). Allocates nothing.
    Status place() noexcept;
    // Puts back what the output held before place(). Allocates nothing.
    Status undoPlace() noexcept;
    // Lets the kept file go.
    void dropReplaced() noexcept;

private:
    OutputTarget(std::string path, Way way);
    std::string firstPassFolder() const;
    Result<FileDescriptor> createFirstPass();
    Status finishStreamed(std::string_view head, std::size_t room, std::int64_t keepTo, std::string_view tail);
    Status linkHidden();
    Status linkUnique(const std::string& from, int flags, std::string& linked);
    bool awaitsPlacing() const;
    void removeTemporary(std::string& tempPath);
    void awaitWrittenPieces();

    std::string path_;
    Way way_;
    bool streamed_ = false;   // a device, a pipe or an open descriptor
    std::optional<int> descriptor_;  // the open descriptor of this process that the path names
    bool exists_ = false;     // the output was there when located
    std::string targetPath_;  // the output with its links followed: what the rename replaces
    std::string temporaryFolder_;  // where a streamed output's first pass lies
    bool fromTmpdir_ = false;      // ... as TMPDIR names it
    std::string none_;
    std::string firstPath_;   // the first pass's name while it has one (no unnamed files, or linked)
    bool finished_ = false;   // the first pass is the finished file
    bool writingOutput_ = false;  // a streamed output is being written
    OutputFile file_;
    FileDescriptor kept_;  // the first pass, Replace way: open until the target goes
    bool removeOnCommit_ = false;
    std::string replacedPath_;  // the hidden name of what the output held, kept for an undo
    bool replacedThere_ = false;  // the output was there when the commit began
    bool placed_ = false;
    std::optional<unsigned> digestThreads_;
    // The bytes of the finished file that are the first pass's as written (and hashed).
    std::int64_t intactFrom_ = 0;
    std::int64_t intactTo_ = INT64_MAX;
    // The hashes of the first pass's pieces [0, size) read back while it was written,
    // and the reading of more; joined before kept_ closes.
    std::vector<std::uint64_t> readHashes_;
    std::unique_ptr<SideTask> hashing_;
};

}  // namespace trevask
