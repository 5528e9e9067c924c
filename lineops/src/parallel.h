#pragma once

#include <cstdint>
#include <exception>
#include <pthread.h>
#include <signal.h>
#include <system_error>
#include <thread>

namespace lineops::detail {

// Two workers for work of at least a megabyte when two may be used, one
// otherwise: below that, starting a thread costs more than it saves.
inline unsigned workerCount(std::uint64_t bytes, unsigned maxWorkers)
{
    return bytes >= (1u << 20) && maxWorkers >= 2 ? 2 : 1;
}

// Runs work(0) here and work(1) on a second thread when there are two
// workers. The first failure of either is rethrown once both have ended.
template <typename Work>
void inParallel(unsigned workers, Work&& work)
{
    if (workers < 2) {
        work(0u);
        return;
    }
    std::exception_ptr failure;
    std::thread helper;
    try {
        helper = std::thread([&] {
            // Interrupts go to the calling thread, where they can end a
            // blocking call.
            sigset_t interrupts;
            sigemptyset(&interrupts);
            for (const int signal : {SIGINT, SIGTERM, SIGHUP})
                sigaddset(&interrupts, signal);
            pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
            try {
                work(1u);
            } catch (...) {
                failure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had (as when memory is short): one does both halves.
        work(0u);
        work(1u);
        return;
    }
    try {
        work(0u);
    } catch (...) {
        helper.join();
        throw;
    }
    helper.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace lineops::detail
