/*
 * Forks child processes and reports their results to the tests, compares a folder's state before
 * and after a run, and picks counts and the matrix out of NEXUS text. Both functions that capture
 * output share one shape: the child writes into a pipe, the parent closes its own write end,
 * drains the pipe to its end, and then reaps the child. A snapshot walks the folder recursively
 * into a sorted map, and two such maps are compared name by name. Failures of pipe, fork or lstat
 * are thrown in the calling process, while a forked child reports its own through exit codes.
 */
#include "trust/trust_support.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "support/files.h"

namespace trevask::testing {
namespace fs = std::filesystem;

namespace {

EntryState stateOf(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path.string());
    EntryState state;
    state.inode = info.st_ino;
    // Whole nanoseconds, so that two writes within the same second still differ: 2 s and 5 ns give
    // 2000000005.
    state.mtimeNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    state.size = info.st_size;
    if (S_ISREG(info.st_mode)) {
        state.type = "file";
        state.hash = std::hash<std::string>{}(readFile(path.string()));
    } else if (S_ISDIR(info.st_mode)) {
        state.type = "dir";
    } else if (S_ISLNK(info.st_mode)) {
        state.type = "link";
        state.hash = std::hash<std::string>{}(fs::read_symlink(path).string());
    } else {
        state.type = "other";
    }
    return state;
}

// Reads everything from `fd` until the writer closes it.
std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal that interrupts the read is no end of input. A result of 0 is the end, and any
        // other error also ends the loop with the text read so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

bool becomeUser(uid_t user) {
    const gid_t group = user;  // nobody's group has its number on Debian (65534)
    // The order matters: once the uid is given up, the process may no longer change its groups, so
    // the supplementary groups and the gid go first. Setting the real, effective and saved ids
    // together leaves no way back to the old user.
    return ::setgroups(0, nullptr) == 0 && ::setresgid(group, group, group) == 0 &&
           ::setresuid(user, user, user) == 0;
}

int waitFor(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // A child killed by a signal has no exit code and gives -1, which no normal exit can give, as
    // those lie in 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Links are never followed, not even to see whether they name a folder: a link loop
// is an entry like any other.
void snapshotInto(const fs::path& folder, const std::string& root, FolderSnapshot& snapshot) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        // The key is relative to the first root, not to the folder at hand, so an entry x in the
        // subfolder sub becomes "sub/x". The root itself gets no entry.
        snapshot[entry.path().lexically_relative(root).string()] = stateOf(entry.path());
        if (fs::symlink_status(entry.path()).type() == fs::file_type::directory)
            snapshotInto(entry.path(), root, snapshot);
    }
}

}  // namespace

FolderSnapshot snapshotFolder(const std::string& root) {
    FolderSnapshot snapshot;
    snapshotInto(root, root, snapshot);
    return snapshot;
}

// An empty result means that nothing changed. A file replaced by another with the same bytes still
// counts as changed, since its inode differs, and a renamed one shows up as removed and added.
std::string describeChanges(const FolderSnapshot& before, const FolderSnapshot& after) {
    std::string changes;
    for (const auto& [name, state] : before) {
        const auto now = after.find(name);
        if (now == after.end()) changes += "removed: " + name + "\n";
        else if (!(now->second == state)) changes += "changed: " + name + "\n";
    }
    for (const auto& entry : after)
        if (!before.count(entry.first)) changes += "added: " + entry.first + "\n";
    return changes;
}

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         std::optional<uid_t> asUser, const std::vector<std::string>& environment) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::dup2(pipeFds[1], STDERR_FILENO);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // Exit code 126 stands for a failed change of user and 127 for a failed execv, so a test
        // can tell either from the program's own codes.
        if (asUser && !becomeUser(*asUser)) ::_exit(126);
        ::setenv("SOURCE_DATE_EPOCH", "1267434307", 1);
        // putenv keeps the pointer instead of copying; the strings stay alive in the child until
        // execv. Coming after setenv, these settings can override SOURCE_DATE_EPOCH.
        for (const auto& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::close_range(3, ~0U, 0);  // the program starts with the standard descriptors alone
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    ProcessResult result;
    // Drained before waiting: a child with more to say than the pipe holds would block on its
    // write, and waiting first would then never end.
    result.standardError = drain(pipeFds[0]);
    ::close(pipeFds[0]);
    result.exitCode = waitFor(child);
    return result;
}

// The caller must pass the returned id to waitForProgram(), or the ended child stays a zombie. A
// program that cannot be executed shows only there, as exit code 127.
pid_t startProgram(const std::string& program, const std::vector<std::string>& arguments) {
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::close_range(3, ~0U, 0);  // the program starts with the standard descriptors alone
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return child;
}

// Unlike waitFor(), this keeps the signal that ended a child, so callers need WIFEXITED or
// WIFSIGNALED to read the result; -1 means that the wait itself failed.
int waitForProgram(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

std::string runAsUser(uid_t user, const std::function<std::string()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(pipeFds[0]);
        if (!becomeUser(user)) ::_exit(126);
        // The body works on the child's copy of memory: changes it makes to captured variables are
        // lost to the caller, and only the returned text crosses the pipe.
        const std::string text = body();
        const ssize_t written = ::write(pipeFds[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string text = drain(pipeFds[0]);
    ::close(pipeFds[0]);
    // Text that was only partly written makes the child exit with 1, so it ends in this exception
    // rather than in a shortened result.
    if (waitFor(child) != 0) throw std::runtime_error("the child run as another user failed");
    return text;
}

std::optional<uid_t> userStoppedByPermissions() {
    if (::geteuid() != 0) return ::geteuid();
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) return std::nullopt;
    return nobody->pw_uid;
}

NexusCounts nexusCounts(const std::string& text) {
    NexusCounts counts;
    // Only the head is searched: the matrix may be very long.
    const std::string head = text.substr(0, 4096);
    // Reads the digits right after the first occurrence of the label: "  NCHAR=200040;" gives
    // 200040. A label with no digit behind it counts as missing.
    const auto number = [&head](const std::string& label) -> std::int64_t {
        const auto at = head.find(label);
        if (at == std::string::npos) return -1;
        std::size_t end = at + label.size();
        while (end < head.size() && std::isdigit(static_cast<unsigned char>(head[end]))) ++end;
        return end == at + label.size() ? -1 : std::stoll(head.substr(at + label.size(), end - at - label.size()));
    };
    counts.taxa = number("\tDIMENSIONS NTAX=");
    counts.characters = number("  NCHAR=");
    return counts;
}

std::string matrixOf(const std::string& nexusText) {
    const auto begin = nexusText.find("MATRIX\n");
    const auto end = nexusText.rfind("\n;\nEND;\n\n\nBEGIN SETS;");
    if (begin == std::string::npos || end == std::string::npos || end < begin) return {};
    // 7 is the length of "MATRIX\n". In a text that starts with "MATRIX\na A\nb C", the closing
    // mark is found at 14, so 14 - 0 - 7 = 7 characters are taken: both rows, without the last
    // line break.
    return nexusText.substr(begin + 7, end - begin - 7);
}

}  // namespace trevask::testing
