// Preloaded into trevask-cli by the fault-injection test: makes the n-th call of one
// function of the C library fail, as a disk, a file system or the memory can.
//   TREVASK_FAIL_CALL  the function: write, pwrite, pread, rename, linkat, unlink,
//                      copy_file_range, ftruncate, malloc
//   TREVASK_FAIL_AT    n, counted from 1 over the whole process; 0 fails none
//   TREVASK_FAIL_SHORT set: the n-th read gives half of what was asked instead of
//                      failing (legal for pread), or the n-th write writes half
//   TREVASK_FAIL_COUNT a file that gets, at exit, how many calls there were
// A failed call returns what the function returns on failure, with errno EIO
// (ENOMEM for malloc, which returns null).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" void* __libc_malloc(std::size_t size);

namespace {

struct Plan {
    char call[32] = {};
    long at = 0;
    bool shortened = false;
    const char* countFile = nullptr;
};

std::atomic<long> calls{0};

// Read once; getenv takes no memory, so that malloc can ask it too.
const Plan& plan() {
    static const Plan p = [] {
        Plan made;
        if (const char* call = std::getenv("TREVASK_FAIL_CALL")) std::strncpy(made.call, call, sizeof made.call - 1);
        if (const char* at = std::getenv("TREVASK_FAIL_AT")) made.at = std::strtol(at, nullptr, 10);
        made.shortened = std::getenv("TREVASK_FAIL_SHORT") != nullptr;
        made.countFile = std::getenv("TREVASK_FAIL_COUNT");
        return made;
    }();
    return p;
}

// Whether this call of `name` is the one to fail.
bool strikes(const char* name) {
    const Plan& p = plan();
    if (std::strcmp(p.call, name) != 0) return false;
    return calls.fetch_add(1) + 1 == p.at;
}

template <typename Call>
Call next(const char* name) {
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

__attribute__((destructor)) void writeCount() {
    const Plan& p = plan();
    if (p.countFile == nullptr) return;
    const int fd = ::open(p.countFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%ld\n", calls.load());
    (void)!::write(fd, text, static_cast<std::size_t>(length));
    ::close(fd);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    // Before the plan is read (the loader's own calls) nothing is counted.
    static std::atomic<bool> ready{false};
    if (!ready.load(std::memory_order_acquire)) {
        plan();
        ready.store(true, std::memory_order_release);
    }
    if (strikes("malloc")) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

ssize_t write(int fd, const void* data, std::size_t size) {
    static const auto real = next<ssize_t (*)(int, const void*, std::size_t)>("write");
    if (strikes("write")) {
        if (!plan().shortened || size < 2) return errno = EIO, -1;
        size /= 2;
    }
    return real(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset) {
    static const auto real = next<ssize_t (*)(int, const void*, std::size_t, off_t)>("pwrite");
    if (strikes("pwrite")) {
        if (!plan().shortened || size < 2) return errno = EIO, -1;
        size /= 2;
    }
    return real(fd, data, size, offset);
}
ssize_t pwrite64(int fd, const void* data, std::size_t size, off_t offset) { return pwrite(fd, data, size, offset); }

ssize_t pread(int fd, void* into, std::size_t size, off_t offset) {
    static const auto real = next<ssize_t (*)(int, void*, std::size_t, off_t)>("pread");
    if (strikes("pread")) {
        if (!plan().shortened || size < 2) return errno = EIO, -1;
        size /= 2;
    }
    return real(fd, into, size, offset);
}
ssize_t pread64(int fd, void* into, std::size_t size, off_t offset) { return pread(fd, into, size, offset); }

int rename(const char* from, const char* to) {
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    if (strikes("rename")) return errno = EIO, -1;
    return real(from, to);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    if (strikes("linkat")) return errno = EIO, -1;
    return real(fromFolder, from, toFolder, to, flags);
}

int unlink(const char* path) {
    static const auto real = next<int (*)(const char*)>("unlink");
    if (strikes("unlink")) return errno = EIO, -1;
    return real(path);
}

ssize_t copy_file_range(int in, off_t* inAt, int out, off_t* outAt, std::size_t size, unsigned flags) {
    static const auto real = next<ssize_t (*)(int, off_t*, int, off_t*, std::size_t, unsigned)>("copy_file_range");
    if (strikes("copy_file_range")) return errno = EIO, -1;
    return real(in, inAt, out, outAt, size, flags);
}

int ftruncate(int fd, off_t length) {
    static const auto real = next<int (*)(int, off_t)>("ftruncate");
    if (strikes("ftruncate")) return errno = EIO, -1;
    return real(fd, length);
}
int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

}  // extern "C"
