// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <pthread.h>
#include <signal.h>
#include <system_error>
#include <thread>
#include <vector>

namespace lineops::detail {

// As many workers as may be used for work that can be shared out any
// number of ways, one for every 128 KB of it: a thread takes some tens of
// microseconds to start, the grouping of 128 KB about a millisecond.
inline unsigned workersFor(std::uint64_t bytes, unsigned maxWorkers)
{
    constexpr std::uint64_t kBytesPerWorker = std::uint64_t(128) << 10;
    return static_cast<unsigned>(std::clamp<std::uint64_t>(bytes / kBytesPerWorker, 1, std::max(maxWorkers, 1u)));
}

// Runs work(0) here and work(1) ... work(workers - 1) on threads of their
// own. The first failure of any is rethrown once all have ended.
template <typename Work>
void inParallel(unsigned workers, Work&& work)
{
    if (workers < 2) {
        work(0u);
        return;
    }
    std::vector<std::exception_ptr> failures(workers);
    std::vector<std::thread> helpers;
    helpers.reserve(workers - 1);
    unsigned started = 1;
    for (; started < workers; ++started) {
        try {
            helpers.emplace_back([&, started] {
                // Interrupts go to the calling thread, where they can end a
                // blocking call.
                sigset_t interrupts;
                sigemptyset(&interrupts);
                for (const int signal : {SIGINT, SIGTERM, SIGHUP})
                    sigaddset(&interrupts, signal);
                pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
                try {
                    work(started);
                } catch (...) {
                    failures[started] = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            // No more threads to be had (as when memory is short): this
            // thread does the rest of the work itself.
            break;
        }
    }
    for (unsigned worker = 0; worker < workers; ++worker) {
        if (worker != 0 && worker < started)
            continue;
        try {
            work(worker);
        } catch (...) {
            failures[worker] = std::current_exception();
            break;
        }
    }
    for (std::thread& helper : helpers)
        helper.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

} // namespace lineops::detail
