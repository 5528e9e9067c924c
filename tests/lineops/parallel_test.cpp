// SPDX-License-Identifier: GPL-3.0-or-later
// The executor: every worker's part of every step runs once; the first
// failure stops the others and is rethrown once, and ends its step only;
// teams inside a step take helpers of their own; work in the background is
// waited for. A vector sized on the workers holds what resize() would have
// made.
#include "lineops/bigmemory.h"
#include "lineops/progress.h"
#include "parallel/executor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using lineops::detail::Team;

TEST(TeamTest, RunsEveryWorkerOnceInEveryStep)
{
    for (const unsigned workers : {1u, 2u, 3u, 5u, 16u, 64u}) {
        Team team(workers);
        ASSERT_EQ(workers, team.workers());
        std::vector<std::atomic<int>> runs(workers);
        for (int step = 0; step < 500; ++step) {
            team.run([&](unsigned worker) { ++runs[worker]; });
            // Each step has ended for every worker when run() returns.
            for (unsigned worker = 0; worker < workers; ++worker)
                ASSERT_EQ(step + 1, runs[worker].load()) << "workers " << workers << ", worker " << worker;
        }
    }
}

// Any set of the workers failing in one step, at once or after the others
// have started: the step throws once, a failure of one of them, the others
// hear that the step stops (they would wait for it forever otherwise), and
// the steps after it run whole and throw nothing.
TEST(TeamTest, TheFirstFailureStopsTheOthersAndIsRethrownOnce)
{
    struct Case {
        unsigned workers;
        std::vector<unsigned> failing;
    };
    const std::vector<Case> cases = {
        {3, {0}},    {3, {1}},       {3, {2}}, {3, {0, 1}}, {3, {1, 2}},
        {3, {0, 2}}, {3, {0, 1, 2}}, {5, {4}}, {16, {15}},  {16, {3, 9}},
    };
    for (const Case& c : cases) {
        for (const bool late : {false, true}) {
            const std::string trace = std::to_string(c.workers) + " workers, failing " +
                                      ::testing::PrintToString(c.failing) + (late ? ", late" : "");
            Team team(c.workers);
            std::string thrown;
            try {
                team.run([&](unsigned worker) {
                    if (std::find(c.failing.begin(), c.failing.end(), worker) == c.failing.end()) {
                        while (!team.stopping())
                            std::this_thread::yield();
                        return;
                    }
                    if (late)
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    throw std::runtime_error("step 1 worker " + std::to_string(worker));
                });
            } catch (const std::runtime_error& failure) {
                thrown = failure.what();
            }
            EXPECT_TRUE(
                std::any_of(c.failing.begin(), c.failing.end(),
                            [&](unsigned worker) { return thrown == "step 1 worker " + std::to_string(worker); }))
                << trace << ": " << thrown;
            for (int step = 2; step <= 3; ++step) {
                std::atomic<unsigned> runs{0};
                EXPECT_NO_THROW(team.run([&](unsigned) { ++runs; })) << trace << ", step " << step;
                EXPECT_EQ(c.workers, runs.load()) << trace << ", step " << step;
                EXPECT_FALSE(team.stopping()) << trace << ", step " << step;
            }
        }
    }
}

// A stop asked of the progress is heard by one worker of a loop over many
// items: it ends the loop for all at any worker count, and the cancel
// reaches the caller.
TEST(TeamTest, ACancelEndsTheLoopOfEveryWorker)
{
    for (const unsigned workers : {1u, 2u, 3u, 5u, 16u, 64u}) {
        lineops::ProgressSnapshot progress;
        constexpr std::size_t kItems = 1u << 30;
        std::atomic<std::size_t> done{0};
        EXPECT_THROW(lineops::detail::forEachItem(workers, kItems,
                                                  [&](std::size_t item) {
                                                      if (item == 1000)
                                                          progress.requestStop();
                                                      if (progress.stopRequested())
                                                          throw lineops::ECancelled();
                                                      ++done;
                                                  }),
                     lineops::ECancelled)
            << workers << " workers";
        EXPECT_LT(done.load(), kItems / 2) << workers << " workers";
    }
}

// Every item once, for any count of items and workers; a team made inside
// a step takes helpers of its own instead of waiting on those of the step.
TEST(TeamTest, EveryItemRunsOnceAndTeamsNestWithinSteps)
{
    for (const unsigned workers : {1u, 2u, 3u, 5u, 16u}) {
        for (const std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(10000)}) {
            std::vector<std::atomic<int>> runs(count);
            lineops::detail::forEachItem(workers, count, [&](std::size_t item) {
                lineops::detail::inParallel(3, [&](unsigned worker) {
                    if (worker == 0)
                        ++runs[item];
                });
            });
            EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](const std::atomic<int>& run) { return run == 1; }))
                << workers << " workers, " << count << " items";
        }
    }
}

// Work in the background runs beside the caller and is waited for.
TEST(TeamTest, WorkInTheBackgroundIsWaitedFor)
{
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
    {
        const lineops::detail::Background background([&] {
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ended = true;
        });
        while (!started)
            std::this_thread::yield();
    }
    EXPECT_TRUE(ended.load());
}

// Growing a vector that holds elements already, to sizes below and above
// the size from which the workers touch the pages, by any count of workers:
// the elements it held stay, every new one is zero.
TEST(ResizeOnWorkersTest, KeepsTheElementsThereAndZeroesTheNewOnes)
{
    for (const std::size_t count : {std::size_t(1000), std::size_t(3) << 20}) {
        for (const unsigned workers : {1u, 2u, 3u, 5u}) {
            lineops::detail::BigVector<std::uint32_t> items(777);
            for (std::size_t i = 0; i < items.size(); ++i)
                items[i] = static_cast<std::uint32_t>(i + 1);
            lineops::detail::resizeOnWorkers(items, count, workers);
            ASSERT_EQ(count, items.size());
            for (std::size_t i = 0; i < 777; ++i)
                ASSERT_EQ(i + 1, items[i]) << "count " << count << ", workers " << workers << ", at " << i;
            EXPECT_TRUE(std::all_of(items.begin() + 777, items.end(), [](std::uint32_t item) { return item == 0; }))
                << "count " << count << ", workers " << workers;
        }
    }
}

} // namespace
