// One pool of threads serves many pieces of parallel work in a row.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/parallel.h"

namespace trevask {
namespace {

TEST(ThreadPool, EveryItemOfEveryRoundRunsOnce) {
    ThreadPool pool(4);
    for (std::size_t count : {0u, 1u, 2u, 3u, 17u, 1000u, 5u}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> runs(count);
        int reports = 0;
        const auto caller = std::this_thread::get_id();
        pool.run(count, [&](std::size_t i) { ++runs[i]; }, [&] {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            ++reports;
        });
        for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
        EXPECT_GE(reports, 1);
    }
}

TEST(ThreadPool, TheFirstFailureComesBackAndThePoolServesOn) {
    ThreadPool pool(3);
    EXPECT_THROW(pool.run(100, [](std::size_t i) { if (i == 42) throw std::runtime_error("item 42"); }, [] {}),
                 std::runtime_error);
    std::atomic<std::size_t> sum{0};
    pool.run(100, [&](std::size_t i) { sum += i; }, [] {});
    EXPECT_EQ(sum.load(), 4950u);
}

TEST(ThreadCount, IsCappedAtAFewPerCore) {
    EXPECT_EQ(threadCount(1), 1u);
    EXPECT_EQ(threadCount(1u << 29), maxThreads());
    EXPECT_EQ(threadCount(~0u), maxThreads());
    EXPECT_GE(threadCount(0), 1u);
}

}  // namespace
}  // namespace trevask
