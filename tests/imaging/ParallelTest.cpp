#include "imaging/Parallel.h"

#include "BusyPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using imaging::parallelFor;

// Every index once, also when the calls nest (a picture's strips inside a
// run's pictures) and when the pool has no idle thread at all.
TEST(ParallelFor, RunsEveryTaskOnceNestedOrWithABusyPool)
{
    std::vector<std::atomic<int>> runs(200);
    parallelFor(20, [&](int outer) {
        parallelFor(10, [&](int inner) { runs[std::size_t(outer * 10 + inner)].fetch_add(1); });
    });
    for (std::size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].load(), 1) << i;

    std::vector<std::thread::id> ran(50);
    {
        const imagingtest::BusyPool busy;
        parallelFor(50, [&](int i) { ran[std::size_t(i)] = std::this_thread::get_id(); });
    }
    for (const std::thread::id& id : ran)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(ParallelFor, TheFirstFailureReachesTheCallerAfterTheRunningTasksEnd)
{
    std::atomic<int> running{0};
    std::atomic<bool> thrown{false};
    EXPECT_THROW(parallelFor(400,
                             [&](int i) {
                                 running.fetch_add(1);
                                 if (i == 3) {
                                     thrown.store(true);
                                     running.fetch_sub(1);
                                     throw std::runtime_error("strip 3");
                                 }
                                 std::this_thread::sleep_for(std::chrono::microseconds(200));
                                 running.fetch_sub(1);
                             }),
                 std::runtime_error);
    // Nothing of it is still running once the call is back.
    EXPECT_EQ(running.load(), 0);
    EXPECT_TRUE(thrown.load());
}
