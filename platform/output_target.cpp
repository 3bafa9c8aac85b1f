#include "platform/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/process.h"
#include "platform/signals.h"
#include "platform/temp_files.h"

namespace trevask {
namespace {

// The file a path names once its symbolic links are followed, even to a file that does
// not exist yet, so that replacing the output replaces the file and keeps the link.
std::string followLinks(std::string path) {
    namespace fs = std::filesystem;
    std::error_code failed;
    for (int hops = 0; hops < 40 && fs::is_symlink(path, failed); ++hops) {
        const fs::path target = fs::read_symlink(path, failed);
        if (failed) break;
        path = (target.is_absolute() ? target : fs::path(path).parent_path() / target).string();
    }
    return path;
}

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

}  // namespace

Result<std::unique_ptr<OutputTarget>> OutputTarget::locate(std::string path, Way way) {
    std::unique_ptr<OutputTarget> target(new OutputTarget(std::move(path), way));
    struct stat output {};
    const bool exists = ::stat(target->path_.c_str(), &output) == 0;
    if (exists && S_ISDIR(output.st_mode)) return Error{EISDIR};
    target->descriptor_ = descriptorNamedBy(target->path_);
    target->streamed_ = target->descriptor_ || (exists && !S_ISREG(output.st_mode));
    target->targetPath_ = target->streamed_ ? target->path_ : followLinks(target->path_);
    return target;
}

OutputTarget::~OutputTarget() {
    (void)file_.close();
    removeTemporary(firstPath_);
    removeTemporary(finalPath_);
}

void OutputTarget::removeTemporary(std::string& tempPath) {
    if (tempPath.empty()) return;
    ::unlink(tempPath.c_str());
    forgetTemporaryFile(tempPath);
    tempPath.clear();
}

Status OutputTarget::open() {
    if (way_ == Way::InPlace) return file_.open(path_);
    Result<FileDescriptor> fd = createBeside(firstPath_);
    if (!fd) return fd.error();
    file_.adopt(std::move(fd.value()));
    return {};
}

// A new hidden file in the output's folder (the system's temporary folder for a device
// or pipe). The stop signals wait until the file is noted for removal, so that none can
// end the program in between and leave the file behind.
Result<FileDescriptor> OutputTarget::createBeside(std::string& tempPath) const {
    const std::filesystem::path output(targetPath_);
    std::error_code ignored;
    const std::filesystem::path folder = streamed_ ? std::filesystem::temp_directory_path(ignored)
                                         : output.has_parent_path() ? output.parent_path()
                                                                    : ".";
    std::string pattern = (folder / ("." + output.filename().string() + ".XXXXXX")).string();
    const StopSignalsHeld held;
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return lastError();
    takeModeOf(fd, targetPath_, !streamed_);
    noteTemporaryFile(pattern);
    tempPath = pattern;
    return FileDescriptor(fd);
}

Status OutputTarget::readBack(LargeBuffer& text) {
    if (const Status closed = file_.close(); !closed) return closed;
    return readWholeFile(path_, text);
}

Status OutputTarget::startAgain() { return file_.open(path_); }

Result<std::int64_t> OutputTarget::firstPassLength(const char* mark) {
    if (const Status flushed = file_.close(); !flushed) return flushed.error();
    Result<FileDescriptor> fd = openForReading(firstPath_);
    if (!fd) return fd.error();
    return mark ? lengthThroughLast(fd->get(), *mark) : fileSize(fd->get());
}

Status OutputTarget::finishAround(std::string_view head, std::size_t room, std::int64_t keepTo,
                                  std::string_view tail) {
    if (head.size() == room && !streamed_) {
        const int fd = ::open(firstPath_.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return lastError();
        file_.adopt(FileDescriptor(fd));
        if (Status written = writeAt(fd, head, 0); !written) return written;
        if (::ftruncate(fd, keepTo) != 0 || ::lseek(fd, keepTo, SEEK_SET) != keepTo) return lastError();
        file_.write(tail);
        if (Status closed = file_.close(); !closed) return closed;
        finalPath_ = std::exchange(firstPath_, {});
        return {};
    }
    return finishBeside(head, room, keepTo, tail);
}

// The head does not fit its room, or the output is a device: the finished file is
// written anew, head, a copy of the first pass made by the system, and tail.
Status OutputTarget::finishBeside(std::string_view head, std::size_t room, std::int64_t keepTo,
                                  std::string_view tail) {
    Result<FileDescriptor> first = openForReading(firstPath_);
    if (!first) return first.error();
    OutputFile finished;
    if (descriptor_) {
        // Through the descriptor as it stands: a file opened for appending is appended to.
        const int copy = ::fcntl(*descriptor_, F_DUPFD_CLOEXEC, 3);
        if (copy < 0) return lastError();
        finished.adopt(FileDescriptor(copy));
    } else if (streamed_) {
        if (Status opened = finished.open(path_); !opened) return opened;
    } else {
        Result<FileDescriptor> fd = createBeside(finalPath_);
        if (!fd) return fd.error();
        finished.adopt(std::move(fd.value()));
    }
    finished.write(head);
    finished.copyFrom(first->get(), room, static_cast<std::size_t>(keepTo) - room);
    finished.write(tail);
    return finished.close();
}

Status OutputTarget::commitAsWritten() {
    if (way_ == Way::Replace && !streamed_ && finalPath_.empty()) finalPath_ = std::exchange(firstPath_, {});
    return commit();
}

Status OutputTarget::commit() {
    if (Status closed = file_.close(); !closed) return closed;
    if (finalPath_.empty()) return {};
    if (::rename(finalPath_.c_str(), targetPath_.c_str()) != 0) return lastError();
    forgetTemporaryFile(finalPath_);
    finalPath_.clear();
    return {};
}

}  // namespace trevask
