// One pool of threads serves many pieces of parallel work in a row.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>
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

// Work run from inside an item of the pool's work, or from another thread, gets threads
// of its own instead of waiting for the busy pool.
TEST(ThreadPool, ServesRunParallelOnItsThreadAndStepsAsideWhenBusy) {
    ThreadPool pool(4);
    const PoolForThisThread usingPool(pool);
    std::atomic<std::size_t> inner{0};
    runParallel(8, 4, [&](std::size_t) { runParallel(10, 2, [&](std::size_t) { ++inner; }, [] {}); }, [] {});
    EXPECT_EQ(inner.load(), 80u);
    std::thread other([&] { runParallel(10, 3, [&](std::size_t) { ++inner; }, [] {}); });
    other.join();
    EXPECT_EQ(inner.load(), 90u);
    EXPECT_FALSE(pool.running());
}

// A single item runs on the caller and leaves the pool free for the work inside it.
TEST(ThreadPool, ASingleItemLeavesThePoolFree) {
    ThreadPool pool(4);
    const PoolForThisThread usingPool(pool);
    bool freeInside = false, busyInner = false;
    runParallel(1, 4, [&](std::size_t) {
        freeInside = !pool.running();
        runParallel(4, 4, [&](std::size_t) { busyInner = pool.running(); }, [] {});
    }, [] {});
    EXPECT_TRUE(freeInside);
    EXPECT_TRUE(busyInner);
}

// Threads that have run an item: a thread's first item counts it.
std::atomic<int> threadsSeen{0};
void countThisThread() {
    thread_local bool counted = false;
    if (!std::exchange(counted, true)) ++threadsSeen;
}

// Rounds of work from inside a busy pool's item share one pool of their own instead of
// starting threads for every round.
TEST(ThreadPool, RoundsFromInsideBusyWorkShareOnePool) {
    ThreadPool pool(2);
    const PoolForThisThread usingPool(pool);
    int before = 0, after = 0;
    runParallel(2, 2, [&](std::size_t i) {
        if (i != 0) return;
        const PoolForTheseRounds rounds(3);
        before = threadsSeen.load();
        for (int round = 0; round < 20; ++round)
            runParallel(3, 3, [](std::size_t) {
                countThisThread();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }, [] {});
        after = threadsSeen.load();
    }, [] {});
    EXPECT_LE(after - before, 3);
}

TEST(ThreadCount, IsCappedAtAFewPerCore) {
    EXPECT_EQ(threadCount(1), 1u);
    EXPECT_EQ(threadCount(1u << 29), maxThreads());
    EXPECT_EQ(threadCount(~0u), maxThreads());
    EXPECT_GE(threadCount(0), 1u);
}

}  // namespace
}  // namespace trevask
