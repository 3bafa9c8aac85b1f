/*
 * Runs work in a forked child and collects its time, memory use and text, and separately times
 * bare file I/O for comparison. The child sends one message through a pipe, a status line followed
 * by the text; the parent reads it to the end, reaps the child and then takes the message apart.
 * The format written in childMain and the parsing in runInChild must therefore change together.
 */
#include "bench/measure.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace trevask::bench {

namespace {

constexpr std::size_t BlockSize = 1 << 20;

void writeAll(int fd, const char* data, std::size_t size) {
    // write() may accept fewer bytes than offered, above all on a pipe, so the loop moves on by
    // what was taken.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error(std::string("write: ") + std::strerror(errno));
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // End of file comes only when every write end of the pipe is closed, which the child's
        // exit brings about.
        if (n <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// The child's side: run the work, send "1 seconds\n" or "0 \n" and then the text.
[[noreturn]] void childMain(int out, const std::function<std::string()>& work) {
    std::string message;
    try {
        const std::int64_t start = nowNanos();
        std::string report = work();
        // The report is complete before the clock is read, so building this message is not timed.
        // std::to_string gives six decimals, that is, microseconds.
        message = "1 " + std::to_string(secondsSince(start)) + "\n" + report;
    } catch (const std::exception& e) {
        message = std::string("0 \n") + e.what();
    } catch (...) {
        message = "0 \nunknown exception";
    }
    // _exit skips exit handlers and does not flush stdio buffers inherited from the parent, whose
    // pending output would otherwise appear twice. Status 2 tells the parent that the message did
    // not get through.
    try {
        writeAll(out, message.data(), message.size());
    } catch (...) {
        ::_exit(2);
    }
    ::_exit(0);
}

void readInto(const std::string& path, std::string& buffer) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    for (;;) {
        // Each read overwrites the same buffer, since only the time of the transfer matters.
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
    }
    ::close(fd);
}

}  // namespace

// The steady clock does not jump when the system time is set; its values mean something only as
// differences.
std::int64_t nowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double secondsSince(std::int64_t startNanos) { return static_cast<double>(nowNanos() - startNanos) * 1e-9; }

ChildResult runInChild(const std::function<std::string()>& work) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        ::close(fds[0]);
        childMain(fds[1], work);
    }
    ::close(fds[1]);
    // Read before waiting: a report larger than the pipe's capacity would block the child in
    // write() while the parent waited for its exit. The parent's own write end must be closed by
    // now, or end of file would never come.
    const std::string message = readAll(fds[0]);
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    // wait4 returns the usage of this one child, whereas RUSAGE_CHILDREN would mix in earlier
    // cases.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}

    ChildResult result;
    result.peakBytes = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;  // Linux reports KiB
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    result.userSeconds = seconds(usage.ru_utime);
    result.systemSeconds = seconds(usage.ru_stime);
    result.minorFaults = usage.ru_minflt;
    const std::size_t eol = message.find('\n');
    const bool exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // The usage figures above are kept even here, but ok stays false and seconds stays 0.
    if (!exited || eol == std::string::npos) {
        result.report = "the child process ended abnormally (status " + std::to_string(status) + ")";
        return result;
    }
    result.ok = message[0] == '1';
    // For "1 0.250000\n..." eol is 10, so the substring is the 8 characters "0.250000".
    if (result.ok) result.seconds = std::stod(message.substr(2, eol - 2));
    result.report = message.substr(eol + 1);
    return result;
}

double ioFloorSeconds(const std::vector<std::string>& inputs, std::int64_t outputBytes,
                      const std::string& scratchPath) {
    // The buffer takes the input bytes and then supplies the output, so it needs its full size
    // from the start.
    std::string buffer(BlockSize, 'A');
    const std::int64_t start = nowNanos();
    for (const std::string& path : inputs) readInto(path, buffer);
    const int fd = ::open(scratchPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw std::runtime_error("cannot create " + scratchPath + ": " + std::strerror(errno));
    // The last block is cut to what is left: 2.5 MiB goes out as 1, 1 and 0.5 MiB.
    for (std::int64_t left = outputBytes; left > 0; left -= static_cast<std::int64_t>(BlockSize))
        writeAll(fd, buffer.data(), static_cast<std::size_t>(std::min<std::int64_t>(left, BlockSize)));
    ::close(fd);
    // Taken before the unlink, so removing the scratch file is not counted.
    const double seconds = secondsSince(start);
    ::unlink(scratchPath.c_str());
    return seconds;
}

std::int64_t selfPeakBytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}

}  // namespace trevask::bench
