#include "platform/output_target.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <utility>

#include "platform/hidden_files.h"
#include "platform/parallel.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/temp_files.h"

namespace trevask {
namespace {

namespace fs = std::filesystem;

// Gives the new file the mode and owner of the file it replaces, or the mode that a
// file created in place would get.
void takeModeOf(int fd, const std::string& replaced, bool exists) {
    struct stat info {};
    if (exists && ::stat(replaced.c_str(), &info) == 0) {
        ::fchmod(fd, info.st_mode & 07777);
        [[maybe_unused]] const int owned = ::fchown(fd, info.st_uid, info.st_gid);  // allowed or not
        return;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
}

// TMPDIR when it is set and not empty.
const char* tmpdir() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : nullptr;
}

bool unnamedFilesUnsupported(int code) { return code == EOPNOTSUPP || code == EISDIR || code == EINVAL; }

}  // namespace

Result<std::unique_ptr<OutputTarget>> OutputTarget::locate(std::string path, Way way) {
    std::unique_ptr<OutputTarget> target(new OutputTarget(std::move(path), way));
    struct stat output {};
    target->exists_ = ::stat(target->path_.c_str(), &output) == 0;
    // Only a missing file (or a link to one) is created; a loop of links, a folder that
    // cannot be searched or a name too long is refused as it stands, never replaced.
    if (!target->exists_ && errno != ENOENT) return lastError();
    if (target->exists_ && S_ISDIR(output.st_mode)) return Error{EISDIR};
    target->descriptor_ = descriptorNamedBy(target->path_);
    // A descriptor open for reading only (-o /dev/stdin) could not take the file at the end.
    if (target->descriptor_) {
        const int flags = ::fcntl(*target->descriptor_, F_GETFL);
        if (flags < 0) return lastError();
        if ((flags & O_ACCMODE) == O_RDONLY) return Error{EBADF};
    }
    target->streamed_ = target->descriptor_ || (target->exists_ && !S_ISREG(output.st_mode));
    target->targetPath_ = target->streamed_ ? target->path_ : followLinks(target->path_);
    if (target->streamed_ && way == Way::Replace) {  // the first pass lies in TMPDIR, else /tmp
        const char* const folder = tmpdir();
        target->fromTmpdir_ = folder != nullptr;
        target->temporaryFolder_ = folder != nullptr ? folder : "/tmp";
    }
    return target;
}

OutputTarget::OutputTarget(std::string path, Way way) : path_(std::move(path)), way_(way) {}

OutputTarget::~OutputTarget() {
    hashing_.reset();  // it reads the first pass
    (void)file_.close();
    (void)kept_.close();
    removeTemporary(firstPath_);
    removeTemporary(replacedPath_);
}

void OutputTarget::removeTemporary(std::string& tempPath) {
    if (tempPath.empty()) return;
    ::unlink(tempPath.c_str());
    forgetTemporaryFile(tempPath);
    tempPath.clear();
}

Status OutputTarget::open() {
    if (way_ == Way::InPlace) return file_.open(path_);
    removeLeftHiddenFiles(firstPassFolder());
    // An existing output that cannot be written is refused now, not after the whole run.
    if (!streamed_ && exists_ && ::access(targetPath_.c_str(), W_OK) != 0) return lastError();
    Result<FileDescriptor> fd = createFirstPass();
    if (!fd) return fd.error();
    // A second descriptor keeps the file (an unnamed one would go) when its writer closes the sink.
    const int kept = ::fcntl(fd->get(), F_DUPFD_CLOEXEC, 3);
    if (kept < 0) return lastError();
    kept_ = FileDescriptor(kept);
    file_.adopt(std::move(fd.value()));
    if (digestThreads_ && threadCount(*digestThreads_) == 1 && !streamed_) file_.hashAsWritten();
    return {};
}

std::string OutputTarget::firstPassFolder() const {
    if (streamed_) return temporaryFolder_;
    const fs::path output(targetPath_);
    return output.has_parent_path() ? output.parent_path().string() : ".";
}

// The first pass: a file without a name in the output's folder (the temporary folder
// for a streamed output), linked into place only when the run ends well, so that it
// goes away however the program ends. Where the file system has no unnamed files, a
// hidden named one, noted for removal; the stop signals wait until it is noted.
Result<FileDescriptor> OutputTarget::createFirstPass() {
    const std::string folder = firstPassFolder();
    const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        takeModeOf(unnamed, targetPath_, exists_ && !streamed_);
        return FileDescriptor(unnamed);
    }
    if (!unnamedFilesUnsupported(errno)) return lastError();
    std::string pattern = hiddenFilePattern(folder, fs::path(targetPath_).filename().string());
    const StopSignalsHeld held;
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named < 0) return lastError();
    takeModeOf(named, targetPath_, exists_ && !streamed_);
    FileDescriptor file(named);
    noteTemporaryFile(pattern);
    firstPath_ = std::move(pattern);
    return file;
}

Status OutputTarget::readBack(LargeBuffer& text) {
    if (const Status closed = file_.close(); !closed) return closed;
    return readWholeFile(path_, text);
}

Status OutputTarget::startAgain() { return file_.open(path_); }

Result<std::int64_t> OutputTarget::firstPassLength(const char* mark) {
    if (const Status flushed = file_.close(); !flushed) return flushed.error();
    return mark ? lengthThroughLast(kept_.get(), *mark) : fileSize(kept_.get());
}

// The first pass is finished where it lies: when the head is longer or shorter than
// the room kept for it, the first pass is moved within its own file. No second copy is
// made, so the run needs little more free space than the output's size.
Status OutputTarget::finishAround(std::string_view head, std::size_t room, std::int64_t keepTo,
                                  std::string_view tail) {
    if (streamed_) return finishStreamed(head, room, keepTo, tail);
    const int fd = kept_.get();
    const auto body = static_cast<std::size_t>(keepTo) - room;
    if (Status moved = moveWithin(fd, room, head.size(), body); !moved) return moved;
    if (Status written = writeAt(fd, head, 0); !written) return written;
    const std::size_t end = head.size() + body;
    if (::ftruncate(fd, static_cast<off_t>(end)) != 0) return lastError();
    if (Status written = writeAt(fd, tail, end); !written) return written;
    // The room now holds the head; a head of another length moved the body, whose
    // bytes then lie at other offsets than they were hashed at.
    intactFrom_ = static_cast<std::int64_t>(room);
    intactTo_ = head.size() == room ? keepTo : 0;
    finished_ = true;
    return {};
}

// A device, pipe or descriptor gets the whole file once: head, a copy of the first pass
// made by the system, and tail. A descriptor is written as it stands, so that a file
// opened for appending is appended to.
Status OutputTarget::finishStreamed(std::string_view head, std::size_t room, std::int64_t keepTo,
                                    std::string_view tail) {
    writingOutput_ = true;
    OutputFile finished;
    if (descriptor_) {
        const int copy = ::fcntl(*descriptor_, F_DUPFD_CLOEXEC, 3);
        if (copy < 0) return lastError();
        finished.adopt(FileDescriptor(copy));
    } else if (Status opened = finished.open(path_); !opened) {
        return opened;
    }
    finished.write(head);
    finished.copyFrom(kept_.get(), room, static_cast<std::size_t>(keepTo) - room);
    finished.write(tail);
    return finished.close();
}

Status OutputTarget::prepareCommit(bool asWritten) {
    if (asWritten && way_ == Way::Replace && !streamed_) finished_ = true;
    if (Status closed = file_.close(); !closed) return closed;
    if (way_ == Way::InPlace || streamed_ || !finished_) return {};
    return linkHidden();
}

Status OutputTarget::commitAsWritten() {
    if (Status ready = prepareCommit(true); !ready) return ready;
    return commit();
}

// The finished file takes the output's name at once: renamed over the output from the
// hidden name that prepareCommit() gave it.
Status OutputTarget::commit() {
    if (Status ready = prepareCommit(); !ready) return ready;
    if (way_ == Way::InPlace || streamed_ || !finished_) return {};
    if (::rename(firstPath_.c_str(), targetPath_.c_str()) != 0) return lastError();
    forgetTemporaryFile(firstPath_);
    firstPath_.clear();
    return {};
}

// An unnamed file is linked under a hidden name, noted for removal until it is renamed.
Status OutputTarget::linkHidden() {
    if (!firstPath_.empty()) return {};
    return linkUnique("/proc/self/fd/" + std::to_string(kept_.get()), AT_SYMLINK_FOLLOW, firstPath_);
}

// Links `from` under a new hidden name beside the output, noted for removal, into
// `linked`. Every string is made before the link, so that running out of memory
// cannot leave a name that nothing removes.
Status OutputTarget::linkUnique(const std::string& from, int flags, std::string& linked) {
    std::string name = hiddenFilePattern(firstPassFolder(), fs::path(targetPath_).filename().string());
    const StopSignalsHeld held;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        fillUnique(name, attempt);
        if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), flags) == 0) {
            noteTemporaryFile(name);
            linked = std::move(name);
            return {};
        }
        if (errno != EEXIST) return lastError();
    }
    return Error{EEXIST};
}

void OutputTarget::digestWrittenPieces() {
    if (!digestThreads_ || threadCount(*digestThreads_) == 1 || streamed_ || way_ != Way::Replace) return;
    awaitWrittenPieces();
    const Result<std::int64_t> size = fileSize(kept_.get());
    if (!size) return;  // the digest reads them at the end, where a failure shows
    const std::size_t first = readHashes_.size(), last = static_cast<std::size_t>(size.value()) / DigestPiece;
    if (last <= first) return;
    const unsigned threads = *digestThreads_;
    hashing_ = std::make_unique<SideTask>([this, first, last, threads] {
        try {
            if (Result<std::vector<std::uint64_t>> hashes = hashPieces(kept_.get(), first, last, threads); hashes)
                readHashes_.insert(readHashes_.end(), hashes->begin(), hashes->end());
        } catch (const std::bad_alloc&) {
            // read at the end instead
        }
    });
}

void OutputTarget::awaitWrittenPieces() {
    if (!hashing_) return;
    hashing_->wait();
    hashing_.reset();
}

Result<FileDigest> OutputTarget::finishedDigest(unsigned threads) {
    awaitWrittenPieces();
    const PieceHashes* hashed = file_.pieceHashes();
    const std::span<const std::uint64_t> known = hashed != nullptr ? hashed->all() : std::span<const std::uint64_t>(readHashes_);
    try {
        return digestOf(kept_.get(), threads, known, intactFrom_, intactTo_);
    } catch (const std::bad_alloc&) {
        return Error{ENOMEM};
    }
}

bool OutputTarget::awaitsPlacing() const {
    return way_ == Way::Replace && !streamed_ && (removeOnCommit_ || (finished_ && !firstPath_.empty()));
}

Status OutputTarget::keepReplaced() {
    if (!awaitsPlacing()) return {};
    struct stat there {};
    if (::lstat(targetPath_.c_str(), &there) != 0) {
        if (errno != ENOENT) return lastError();
        replacedThere_ = false;
        return {};
    }
    if (S_ISDIR(there.st_mode)) return Error{EISDIR};
    replacedThere_ = true;
    const Status kept = linkUnique(targetPath_, 0, replacedPath_);
    // A file system without hard links keeps nothing: this file's place() cannot be undone.
    if (!kept && (kept.error().code == EPERM || kept.error().code == EOPNOTSUPP || kept.error().code == EMLINK))
        return {};
    return kept;
}

Status OutputTarget::place() noexcept {
    if (!awaitsPlacing()) return {};
    if (removeOnCommit_) {
        if (replacedThere_ && ::unlink(targetPath_.c_str()) != 0 && errno != ENOENT) return lastError();
    } else {
        if (::rename(firstPath_.c_str(), targetPath_.c_str()) != 0) return lastError();
        forgetTemporaryFile(firstPath_);
        firstPath_.clear();
    }
    placed_ = true;
    return {};
}

Status OutputTarget::undoPlace() noexcept {
    if (!placed_) return {};
    placed_ = false;
    if (!replacedPath_.empty()) {
        if (::rename(replacedPath_.c_str(), targetPath_.c_str()) != 0) return lastError();
        forgetTemporaryFile(replacedPath_);
        replacedPath_.clear();
        return {};
    }
    if (replacedThere_) return Error{EPERM};  // nothing kept to put back
    if (!removeOnCommit_ && ::unlink(targetPath_.c_str()) != 0) return lastError();
    return {};
}

void OutputTarget::dropReplaced() noexcept { removeTemporary(replacedPath_); }

}  // namespace trevask
