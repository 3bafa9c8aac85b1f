/*
 * Fills closed standard descriptors, recognises paths that lead to the process's own open
 * descriptors, and ends the process when memory runs out beyond any handler. descriptorNamedBy()
 * follows links one at a time, testing the name and folder at each step.
 * exitOnUncaughtOutOfMemory() leaves its line in a global that onTerminate() reads later.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>

#include "platform/temp_files.h"

namespace trevask {
namespace {

const char* outOfMemoryLine = nullptr;

// Temporary files go first, since neither abort() nor _Exit() runs destructors. The exception is
// rethrown only to learn its type.
[[noreturn]] void onTerminate() noexcept {
    removeTemporaryFiles();
    bool outOfMemory = false;
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        } catch (...) {
        }
    }
    if (!outOfMemory || outOfMemoryLine == nullptr) std::abort();
    std::fputs(outOfMemoryLine, stderr);
    std::_Exit(1);
}

// At most nine digits pass, so the largest, 999999999, fits an int and std::stoi() cannot throw on
// it.
bool allDigits(const std::string& text) {
    return !text.empty() && text.size() < 10 && std::all_of(text.begin(), text.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
}

// Whether `folder`, with its links followed, is this process's (or one of its
// threads') folder of open descriptors.
bool isOwnDescriptorFolder(const std::filesystem::path& folder) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
    if (!real) return false;
    const std::string own = "/proc/" + std::to_string(::getpid());
    const std::string path = real.get();
    if (path == own + "/fd") return true;
    const std::string tasks = own + "/task/";
    // For process 42, "/proc/42/task/43/fd" has 19 characters: less the 14 before the thread
    // number and 3 for "/fd", "43" is left.
    return path.starts_with(tasks) && path.ends_with("/fd") &&
           allDigits(path.substr(tasks.size(), path.size() - tasks.size() - 3));
}

}  // namespace

std::array<bool, 3> reserveStandardDescriptors() noexcept {
    std::array<bool, 3> closed{};
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        closed[static_cast<std::size_t>(fd)] = true;
        // open() hands out the lowest free number: this one, as the lower ones are open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    return closed;
}

std::optional<int> descriptorNamedBy(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path at(path);
    for (int hops = 0; hops < 40; ++hops) {
        const fs::path folder = at.has_parent_path() ? at.parent_path() : fs::path(".");
        // Tested before the link is followed, as the entry is itself a link and following it would
        // lose the number. /dev/stdout usually leads to /proc/self/fd/1, which gives 1 on a later
        // hop.
        if (allDigits(at.filename().string()) && isOwnDescriptorFolder(folder)) {
            const int fd = std::stoi(at.filename().string());
            if (::fcntl(fd, F_GETFD) < 0) return std::nullopt;
            return fd;
        }
        std::error_code failed;
        if (!fs::is_symlink(at, failed)) return std::nullopt;
        const fs::path target = fs::read_symlink(at, failed);
        if (failed) return std::nullopt;
        // A relative target counts from the link's own folder, not the working directory.
        at = target.is_absolute() ? target : folder / target;
    }
    return std::nullopt;
}

void exitOnUncaughtOutOfMemory(const char* line) noexcept {
    outOfMemoryLine = line;
    std::set_terminate(onTerminate);
}

}  // namespace trevask
