// Running independent pieces of work on several threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace trevask {

// The most threads a run uses: a few per core. More only cost memory and start-up time.
inline unsigned maxThreads() {
    return std::max(8u, 4 * std::max(1u, std::thread::hardware_concurrency()));
}

// The thread count to use: `requested` up to maxThreads(), or one per core for 0.
inline unsigned threadCount(unsigned requested) {
    if (requested != 0) return std::min(requested, maxThreads());
    return std::max(1u, std::thread::hardware_concurrency());
}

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
    }
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    unsigned threads() const { return wanted_; }

    // Runs work(i) for i in [0, count) on up to threads() threads; the calling thread
    // takes part, calls report() after each of its items and once more when all are
    // done. The first exception thrown by any item stops the others and is rethrown here.
    template <class Work, class Report>
    void run(std::size_t count, Work work, Report report) {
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
        const std::size_t helpers = startHelpers(std::min<std::size_t>(wanted_, count) - (count > 0 ? 1 : 0));
        post([&] { loop(false); }, helpers);
        loop(true);
        awaitHelpers();
        if (failure) std::rethrow_exception(failure);
        report();
    }

private:
    // Starts helpers until `count` run, or the system refuses one; returns how many run.
    std::size_t startHelpers(std::size_t count) {
        try {
            while (helpers_.size() < count) helpers_.emplace_back([this](std::stop_token) { serve(); });
        } catch (const std::system_error&) {
            // No more threads to be had: go on with those running.
        }
        return std::min(count, helpers_.size());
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
    std::vector<std::jthread> helpers_;  // last: joined before the rest goes
};

// Runs work(i) for i in [0, count) on up to `threads` threads, as ThreadPool::run does,
// with threads of its own.
template <class Work, class Report>
void runParallel(std::size_t count, unsigned threads, Work work, Report report) {
    ThreadPool(threads).run(count, work, report);
}

}  // namespace trevask
