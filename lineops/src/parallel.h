// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <system_error>
#include <thread>
#include <utility>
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

// Interrupts go to the calling thread, where they can end a blocking call:
// every helper thread blocks them.
inline void blockInterrupts()
{
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&interrupts, signal);
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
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
                blockInterrupts();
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

// Sizes `items` to `count` elements as resize() does, each made as its
// type makes it without a value (zeros for numbers), after the workers, a
// part each, have touched the pages the new elements take (and, where the
// vector moves, the pages of its new room): the kernel clears a fresh page
// on the thread that first touches it, which would otherwise be this one
// alone (words Sort Only: bench/HISTORY.md, step 35). Below a few
// megabytes the pages are left to resize(): starting threads takes some
// tens of microseconds, clearing 4 MB of fresh pages about a millisecond
// (a choice, not measured on its own).
template <typename Vector>
void resizeOnWorkers(Vector& items, std::size_t count, unsigned workers)
{
    using Item = typename Vector::value_type;
    constexpr std::size_t kLeastBytes = std::size_t(4) << 20;
    constexpr std::size_t kPage = 4096;
    // Room a vector holds but has no elements in yet: its bytes may be
    // written as bytes before the elements are made there.
    const auto touch = [&](Item* room, std::size_t size) {
        char* const from = reinterpret_cast<char*>(room);
        const std::size_t bytes = size * sizeof(Item);
        inParallel(workers, [&](unsigned worker) {
            volatile char* const begin = from + bytes * worker / workers;
            volatile char* const end = from + bytes * (worker + 1) / workers;
            for (volatile char* page = begin; page < end; page += kPage)
                *page = 0;
        });
    };
    if (workers >= 2 && count > items.size() && (count - items.size()) * sizeof(Item) >= kLeastBytes) {
        if (count > items.capacity()) {
            Vector grown;
            grown.reserve(count);
            touch(grown.data(), count);
            grown.assign(items.begin(), items.end());
            items.swap(grown);
        } else {
            touch(items.data() + items.size(), count - items.size());
        }
    }
    items.resize(count);
}

// Workers kept for many short steps of one piece of work: each step runs
// as inParallel() runs it, on helpers started once instead of for every
// step (a thread takes some tens of microseconds to start; first
// occurrences take two steps for every megabyte of the source).
class Crew {
public:
    explicit Crew(unsigned workers) : m_failures(std::max(workers, 1u))
    {
        m_helpers.reserve(m_failures.size() - 1);
        for (unsigned helper = 1; helper < m_failures.size(); ++helper) {
            try {
                m_helpers.emplace_back([this, helper] {
                    blockInterrupts();
                    serve(helper);
                });
            } catch (const std::system_error&) {
                // No more threads to be had: the caller's thread does the
                // helpers' part of each step itself.
                break;
            }
        }
    }

    ~Crew()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& helper : m_helpers)
            helper.join();
    }

    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    unsigned workers() const { return static_cast<unsigned>(m_failures.size()); }

    // Runs work(0) ... work(workers() - 1), each once, and returns when all
    // have ended; the first failure of any is rethrown then.
    void run(const std::function<void(unsigned)>& work)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_work = &work;
            m_running.store(static_cast<unsigned>(m_helpers.size()), std::memory_order_relaxed);
            m_step.fetch_add(1, std::memory_order_release);
        }
        m_wake.notify_all();
        for (unsigned worker = 0; worker < workers(); ++worker) {
            if (worker != 0 && worker <= m_helpers.size())
                continue;
            try {
                work(worker);
            } catch (...) {
                m_failures[worker] = std::current_exception();
                break;
            }
        }
        spinWhile([&] { return m_running.load(std::memory_order_acquire) != 0; });
        {
            std::unique_lock lock(m_mutex);
            m_done.wait(lock, [&] { return m_running == 0; });
            m_work = nullptr;
        }
        // Every failure of this step is cleared, the first rethrown: none
        // may outlive its step.
        std::exception_ptr first;
        for (std::exception_ptr& failure : m_failures) {
            if (failure && !first)
                first = failure;
            failure = nullptr;
        }
        if (first)
            std::rethrow_exception(first);
    }

private:
    void serve(unsigned helper)
    {
        std::uint64_t served = 0;
        for (;;) {
            const std::function<void(unsigned)>* work = nullptr;
            spinWhile([&] { return m_step.load(std::memory_order_acquire) == served && !m_stopping; });
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stopping || m_step != served; });
                if (m_stopping)
                    return;
                served = m_step;
                work = m_work;
            }
            try {
                (*work)(helper);
            } catch (...) {
                m_failures[helper] = std::current_exception();
            }
            const std::lock_guard lock(m_mutex);
            if (m_running.fetch_sub(1, std::memory_order_release) == 1)
                m_done.notify_one();
        }
    }

    // Waits while `busy()` holds, for a little while at most, before the
    // caller goes to sleep on the mutex: steps follow each other within
    // tens of microseconds (two for every megabyte of first occurrences),
    // and a sleeping thread takes longer than that to wake. Only a shortcut:
    // the wait on the mutex that follows decides. 200 us is a choice; with
    // it, first occurrences of the words and urls corpora took 3 % less
    // time on two cores (bench/HISTORY.md, step 37).
    template <typename Busy>
    static void spinWhile(Busy&& busy)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        while (busy()) {
            for (int i = 0; i < 64; ++i)
                relax();
            if (std::chrono::steady_clock::now() > until)
                return;
        }
    }

    static void relax()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    std::vector<std::exception_ptr> m_failures;
    std::vector<std::thread> m_helpers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::function<void(unsigned)>* m_work = nullptr;
    // Changed under the mutex, which the waits on the condition variables
    // take; atomic so that spinWhile() may read them without it.
    std::atomic<std::uint64_t> m_step{0};
    std::atomic<unsigned> m_running{0};
    std::atomic<bool> m_stopping{false};
};

} // namespace lineops::detail
