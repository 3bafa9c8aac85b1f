// Running independent pieces of work on several threads.
#pragma once

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/memory.h"

namespace trevask {

// The number of cores, asked of the system once: each asking reads a file of the
// system's, and a run of many small datasets asks several times for each.
inline unsigned coreCount() {
    static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return cores;
}

// The most threads a run uses: a few per core. More only cost memory and start-up time.
inline unsigned maxThreads() { return std::max(8u, 4 * coreCount()); }

// The thread count to use: `requested` up to maxThreads(), or one per core for 0.
inline unsigned threadCount(unsigned requested) { return requested != 0 ? std::min(requested, maxThreads()) : coreCount(); }

// Threads kept for a whole run, so that each piece of parallel work does not start and
// join threads of its own. Helpers start when work first needs them; when the system
// refuses more (a memory or process limit), the ones started do the work, down to the
// calling thread alone.
class ThreadPool {
public:
    explicit ThreadPool(unsigned threads) : wanted_(threadCount(threads)) {}
    ~ThreadPool() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (const pthread_t helper : helpers_) ::pthread_join(helper, nullptr);
    }
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    unsigned threads() const { return wanted_; }

    // Whether run() is under way (an item of it may not run more work on the pool).
    bool running() const { return running_; }

    // Runs work(i) for i in [0, count) on up to threads() threads (and `most`); the
    // calling thread takes part, calls report() after each of its items and once more
    // when all are done. The first exception thrown by any item stops the others and is
    // rethrown here. One caller at a time.
    template <class Work, class Report>
    void run(std::size_t count, Work work, Report report, unsigned most = ~0u) {
        running_ = true;
        const struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{running_};
        std::atomic<std::size_t> next{0};
        std::exception_ptr failure;
        std::mutex failureLock;
        auto loop = [&](bool reporting) {
            try {
                for (std::size_t i; (i = next.fetch_add(1)) < count;) {
                    work(i);
                    if (reporting) report();
                }
            } catch (...) {
                next = count;
                const std::lock_guard lock(failureLock);
                if (!failure) failure = std::current_exception();
            }
        };
        const std::size_t wanted = std::min<std::size_t>({wanted_, threadCount(most), count});
        const std::size_t helpers = startHelpers(wanted > 0 ? wanted - 1 : 0);
        post([&] { loop(false); }, helpers);
        loop(true);
        awaitHelpers();
        if (failure) std::rethrow_exception(failure);
        report();
    }

private:
    // The stack of a helper: ample for the pieces of work, and a small part of the
    // address space that a memory limit leaves, as helpers live for the whole run.
    static constexpr std::size_t HelperStack = std::size_t{2} << 20;

    // Starts helpers until `count` run, or the system refuses one (then the ones
    // running do the work), and no more than an address-space limit leaves room for;
    // returns how many run.
    std::size_t startHelpers(std::size_t count) {
        pthread_attr_t attributes;
        if (helpers_.size() < count) fitHeapsToAnAddressLimit();
        count = std::min(count, stacksWithinTheAddressLimit(HelperStack));
        if (helpers_.size() < count && ::pthread_attr_init(&attributes) == 0) {
            ::pthread_attr_setstacksize(&attributes, HelperStack);
            helpers_.reserve(count);
            for (pthread_t helper; helpers_.size() < count;) {
                if (::pthread_create(&helper, &attributes, &ThreadPool::serveOn, this) != 0) break;
                helpers_.push_back(helper);
            }
            ::pthread_attr_destroy(&attributes);
        }
        return std::min(count, helpers_.size());
    }

    static void* serveOn(void* pool) {
        static_cast<ThreadPool*>(pool)->serve();
        return nullptr;
    }

    // Hands `job` to `count` helpers.
    void post(std::function<void()> job, std::size_t count) {
        if (count == 0) return;
        {
            const std::lock_guard lock(mutex_);
            job_ = std::move(job);
            open_ = count;
            busy_ = count;
            ++round_;
        }
        wake_.notify_all();
    }

    void awaitHelpers() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return busy_ == 0; });
        job_ = nullptr;
    }

    void serve() {
        std::uint64_t seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || (round_ != seen && open_ > 0); });
            if (stopping_) return;
            seen = round_;
            --open_;
            const std::function<void()> job = job_;
            lock.unlock();
            job();
            lock.lock();
            if (--busy_ == 0) done_.notify_one();
        }
    }

    const unsigned wanted_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::function<void()> job_;
    std::uint64_t round_ = 0;
    std::size_t open_ = 0;  // helpers still to take the current job
    std::size_t busy_ = 0;  // helpers that took it and have not finished
    bool stopping_ = false;
    bool running_ = false;
    std::vector<pthread_t> helpers_;
};

// The pool that runParallel() uses on this thread while an object of this class lives:
// a run keeps one pool for all its parallel work instead of threads started and joined
// for every piece of it.
class PoolForThisThread {
public:
    explicit PoolForThisThread(ThreadPool& pool) : before_(std::exchange(current(), &pool)) {}
    ~PoolForThisThread() { current() = before_; }
    PoolForThisThread(const PoolForThisThread&) = delete;
    PoolForThisThread& operator=(const PoolForThisThread&) = delete;

    static ThreadPool*& current() {
        thread_local ThreadPool* pool = nullptr;
        return pool;
    }

    // This thread's pool when there is one and no work of it is under way, else null.
    static ThreadPool* free() {
        ThreadPool* pool = current();
        return pool != nullptr && !pool->running() ? pool : nullptr;
    }

private:
    ThreadPool* before_;
};

// Runs work(i) for i in [0, count) on up to `threads` threads, as ThreadPool::run does:
// on this thread's pool when there is one and it is free, else on threads of its own
// (from a pool's own helper, or from inside an item of the pool's work). A single item
// runs on this thread and leaves the pool free for the parallel work inside it.
template <class Work, class Report>
void runParallel(std::size_t count, unsigned threads, Work work, Report report) {
    if (count == 1 || threadCount(threads) == 1) {
        for (std::size_t i = 0; i < count; ++i) {
            work(i);
            report();
        }
        return report();
    }
    if (ThreadPool* pool = PoolForThisThread::free()) return pool->run(count, work, report, threads);
    ThreadPool(threads).run(count, work, report);
}

// One piece of work on a thread of its own while the caller does another, or at once on
// the calling thread where no thread can be had (a memory or process limit). wait()
// joins it and rethrows what it threw; destruction joins it and drops that.
class SideTask {
public:
    explicit SideTask(std::function<void()> work) : work_(std::move(work)) {
        pthread_attr_t attributes;
        bool started = false;
        fitHeapsToAnAddressLimit();
        if (stacksWithinTheAddressLimit(Stack) > 0 && ::pthread_attr_init(&attributes) == 0) {
            ::pthread_attr_setstacksize(&attributes, Stack);
            started = ::pthread_create(&thread_, &attributes, &SideTask::runOn, this) == 0;
            ::pthread_attr_destroy(&attributes);
        }
        if (!started) runHere();
        joinable_ = started;
    }
    ~SideTask() { join(); }
    SideTask(const SideTask&) = delete;
    SideTask& operator=(const SideTask&) = delete;

    void wait() {
        join();
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

private:
    static constexpr std::size_t Stack = std::size_t{2} << 20;  // as a pool's helper has

    static void* runOn(void* task) {
        static_cast<SideTask*>(task)->runHere();
        return nullptr;
    }
    void runHere() {
        try {
            work_();
        } catch (...) {
            failure_ = std::current_exception();
        }
    }
    void join() {
        if (std::exchange(joinable_, false)) ::pthread_join(thread_, nullptr);
    }

    std::function<void()> work_;
    std::exception_ptr failure_;
    pthread_t thread_{};
    bool joinable_ = false;
};

// Work of many parallel rounds run from inside other parallel work would start and join
// threads for every round: while an object of this class lives, runParallel() on this
// thread uses one pool of its own for all of them (this thread's pool when it is free).
class PoolForTheseRounds {
public:
    explicit PoolForTheseRounds(unsigned threads) {
        if (PoolForThisThread::free() != nullptr) return;
        own_.emplace(threads);
        use_.emplace(*own_);
    }

private:
    std::optional<ThreadPool> own_;
    std::optional<PoolForThisThread> use_;
};

}  // namespace trevask
