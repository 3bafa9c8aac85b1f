// Running independent pieces of work on several threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace trevask {

// The thread count to use: `requested`, or one per core for 0.
inline unsigned threadCount(unsigned requested) {
    if (requested != 0) return requested;
    return std::max(1u, std::thread::hardware_concurrency());
}

// Runs work(i) for i in [0, count) on `threads` threads; the calling thread takes part,
// reports progress after each of its items and once more when all are done. The first
// exception thrown by any item stops the others and is rethrown here.
template <class Work, class Report>
void runParallel(std::size_t count, unsigned threads, Work work, Report report) {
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
    {
        std::vector<std::jthread> helpers;
        for (unsigned t = 1; t < threads && t < count; ++t) helpers.emplace_back([&] { loop(false); });
        loop(true);
    }
    if (failure) std::rethrow_exception(failure);
    report();
}

}  // namespace trevask
