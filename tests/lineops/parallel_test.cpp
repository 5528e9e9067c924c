// SPDX-License-Identifier: GPL-3.0-or-later
// Workers kept for many steps: every worker's part of every step runs once,
// and a failure ends its step only. A vector sized on the workers holds what
// resize() would have made.
#include "lineops/bigmemory.h"
#include "parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using lineops::detail::Crew;

TEST(CrewTest, RunsEveryWorkerOnceInEveryStep)
{
    for (const unsigned workers : {1u, 2u, 3u, 5u}) {
        Crew crew(workers);
        ASSERT_EQ(workers, crew.workers());
        std::vector<std::atomic<int>> runs(workers);
        for (int step = 0; step < 500; ++step) {
            crew.run([&](unsigned worker) { ++runs[worker]; });
            // Each step has ended for every worker when run() returns.
            for (unsigned worker = 0; worker < workers; ++worker)
                ASSERT_EQ(step + 1, runs[worker].load()) << "workers " << workers << ", worker " << worker;
        }
    }
}

// Any set of the workers failing in one step: the step throws once, with a
// failure of one of them, and the steps after it run whole and throw
// nothing.
TEST(CrewTest, RethrowsAFailureOnceAndWorksOn)
{
    const std::vector<std::vector<unsigned>> failingSets = {{0}, {1}, {2}, {0, 1}, {1, 2}, {0, 2}, {0, 1, 2}};
    for (const std::vector<unsigned>& failing : failingSets) {
        const std::string trace = "failing " + ::testing::PrintToString(failing);
        Crew crew(3);
        std::string thrown;
        try {
            crew.run([&](unsigned worker) {
                if (std::find(failing.begin(), failing.end(), worker) != failing.end())
                    throw std::runtime_error("step 1 worker " + std::to_string(worker));
            });
        } catch (const std::runtime_error& failure) {
            thrown = failure.what();
        }
        EXPECT_TRUE(std::any_of(failing.begin(), failing.end(),
                                [&](unsigned worker) { return thrown == "step 1 worker " + std::to_string(worker); }))
            << trace << ": " << thrown;
        for (int step = 2; step <= 3; ++step) {
            std::atomic<int> runs{0};
            EXPECT_NO_THROW(crew.run([&](unsigned) { ++runs; })) << trace << ", step " << step;
            EXPECT_EQ(3, runs.load()) << trace << ", step " << step;
        }
    }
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
