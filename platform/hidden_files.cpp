#include "platform/hidden_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

namespace trevask {
namespace {

constexpr std::string_view Mark = ".trevask-";

// The start time of process `pid` in clock ticks after boot, from /proc/PID/stat; 0
// when it cannot be read, -1 when no such process is there.
long long startTimeOf(long long pid) {
    const std::string path = pid == 0 ? "/proc/self/stat" : "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? -1 : 0;
    char text[1024];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return 0;
    const std::string_view stat(text, static_cast<std::size_t>(got));
    // The fields after the program's name, which may hold any byte, start after its ')'.
    std::size_t at = stat.rfind(')');
    if (at == std::string_view::npos) return 0;
    for (int field = 3; field <= 22 && at != std::string_view::npos; ++field) at = stat.find(' ', at + 1);
    if (at == std::string_view::npos) return 0;
    long long start = 0;
    std::from_chars(stat.data() + at + 1, stat.data() + stat.size(), start);
    return start;
}

unsigned long long pidNamespace() {
    struct stat info {};
    return ::stat("/proc/self/ns/pid", &info) == 0 ? static_cast<unsigned long long>(info.st_ino) : 0;
}

struct Owner {
    unsigned long long space = 0;
    long long pid = 0;
    long long start = 0;
};

const Owner& thisProcess() {
    static const Owner self{pidNamespace(), static_cast<long long>(::getpid()), startTimeOf(0)};
    return self;
}

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads a decimal number ending at `end`, from `text`'s position `at` on.
bool readNumber(std::string_view text, std::size_t& at, char end, long long& value) {
    const auto [stop, failed] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (failed != std::errc() || stop == text.data() + at || stop == text.data() + text.size() || *stop != end)
        return false;
    at = static_cast<std::size_t>(stop - text.data()) + 1;
    return true;
}

// The owner that a hidden name of this program records, if `name` is one.
bool ownerOf(std::string_view name, Owner& owner) {
    if (name.size() < 2 + Mark.size() + 6 + 7 || name.front() != '.') return false;
    const std::string_view unique = name.substr(name.size() - 7);
    if (unique.front() != '.') return false;
    for (const char c : unique.substr(1))
        if (!isAlnum(c)) return false;
    const std::size_t mark = name.rfind(Mark);
    if (mark == std::string_view::npos || mark == 0) return false;
    std::size_t at = mark + Mark.size();
    long long space = 0;
    if (!readNumber(name, at, '-', space) || !readNumber(name, at, '-', owner.pid) ||
        !readNumber(name, at, '.', owner.start) || at != name.size() - 6)
        return false;
    owner.space = static_cast<unsigned long long>(space);
    return true;
}

// Whether the run that named a hidden file may still be using it. Without /proc, a
// process with that id counts as the run.
bool mayRun(const Owner& owner) {
    if (owner.pid == thisProcess().pid) return true;
    const long long start = startTimeOf(owner.pid);
    if (start < 0) return false;
    if (start > 0) return start == owner.start;
    return ::kill(static_cast<pid_t>(owner.pid), 0) == 0 || errno == EPERM;
}

}  // namespace

std::string hiddenFilePattern(const std::string& folder, const std::string& name) {
    const Owner& self = thisProcess();
    const std::string mark = std::string(Mark) + std::to_string(self.space) + "-" + std::to_string(self.pid) + "-" +
                             std::to_string(self.start) + ".XXXXXX";
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    const std::size_t longest = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
    const std::size_t room = longest > mark.size() + 1 ? longest - mark.size() - 1 : 0;
    std::string path = folder.empty() ? std::string() : folder + "/";
    path += "." + name.substr(0, room) + mark;
    return path;
}

void fillUnique(std::string& pattern, unsigned attempt) {
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uint64_t state = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ULL ^
                          static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          attempt;
    for (std::size_t i = pattern.size() - 6; i < pattern.size(); ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        pattern[i] = Letters[(state >> 33) % 36];
    }
}

namespace {

// Whether `folder` was looked through in the last second: the files of one run open
// one after the other in the same folder, which need not be listed for each.
bool lookedThroughJustNow(const std::string& folder) {
    static std::mutex guard;
    static std::map<std::string, std::chrono::steady_clock::time_point> last;
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard<std::mutex> held(guard);
    if (last.size() > 64) last.clear();
    auto [at, added] = last.try_emplace(folder, now);
    if (!added && now - at->second < std::chrono::seconds(1)) return true;
    at->second = now;
    return false;
}

}  // namespace

void removeLeftHiddenFiles(const std::string& folder) noexcept {
    try {
        if (lookedThroughJustNow(folder)) return;
        const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
        if (!listing) return;
        const int at = ::dirfd(listing.get());
        const Owner& self = thisProcess();
        while (const dirent* entry = ::readdir(listing.get())) {
            Owner owner;
            if (!ownerOf(entry->d_name, owner) || owner.space != self.space || mayRun(owner)) continue;
            struct stat info {};
            if (::fstatat(at, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) ::unlinkat(at, entry->d_name, 0);
        }
    } catch (...) {
        // Out of memory: the files stay for a later run.
    }
}

}  // namespace trevask
