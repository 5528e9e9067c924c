// SPDX-License-Identifier: GPL-3.0-or-later
// Workers kept for many steps: every worker's part of every step runs once,
// and a failure ends its step only.
#include "parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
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

TEST(CrewTest, RethrowsAFailureOnceAndWorksOn)
{
    for (const unsigned failing : {0u, 1u, 2u}) {
        Crew crew(3);
        EXPECT_THROW(crew.run([&](unsigned worker) {
            if (worker == failing)
                throw std::runtime_error("failed");
        }),
                     std::runtime_error)
            << "worker " << failing;
        std::atomic<int> runs{0};
        EXPECT_NO_THROW(crew.run([&](unsigned) { ++runs; })) << "worker " << failing;
        EXPECT_EQ(3, runs.load());
    }
}

} // namespace
