// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

// The one executor of the line operations: every step of parallel work is
// handed to helper threads that the process makes once and keeps asleep
// between steps (`Team`); the loop over items that workers take in turn
// (`forEachItem`) and the share-out of a vector's fresh pages sit on it.
namespace lineops::detail {

// What a helper thread reserves of the address space for its stack. The
// deepest stack of a worker is some dozens of kilobytes (ICU's collation
// buffers, the sorts' recursion of depth log n); the default of 8 MB a
// thread would take 512 MB of an address-space limit at 64 workers.
inline constexpr std::size_t kHelperStackBytes = std::size_t(512) << 10;

// What every helper costs the address space: its stack and its guard page,
// and a share of what malloc keeps free. Under an address-space limit the
// process's malloc keeps to a single arena (`capArenas`), since
// each further one reserves 64 MB of address space.
inline constexpr std::uint64_t kAddressSpacePerHelper = kHelperStackBytes + (std::uint64_t(128) << 10);

// What the helpers of `workers` workers reserve of an address-space limit
// of the process: none without such a limit.
std::uint64_t addressSpaceOfHelpers(unsigned workers);

// Keeps malloc to one arena when the process has an address-space limit;
// otherwise to two arenas a core (at least eight): one for each thread
// while there are no more threads than that, which spares the workers
// waiting on each other's lock. glibc's own limit, eight a core, lets 256
// workers on 15 cores spread over 120 arenas, each holding what its
// threads freed (--memory 64M: 111 to 118 MB at the peak, 94 MB with 16 or
// 30 arenas; bench/HISTORY.md, sitting 32). Asked again before each helper
// is made, since a child process may set a limit its parent did not have.
void capArenas();

// As many workers as may be used for work that can be shared out any
// number of ways, one for every 128 KB of it: handing a step to a helper
// and hearing it end takes some microseconds, the grouping of 128 KB about
// a millisecond.
inline unsigned workersFor(std::uint64_t bytes, unsigned maxWorkers)
{
    constexpr std::uint64_t kBytesPerWorker = std::uint64_t(128) << 10;
    return static_cast<unsigned>(std::clamp<std::uint64_t>(bytes / kBytesPerWorker, 1, std::max(maxWorkers, 1u)));
}

// Interrupts go to the calling thread, where they can end a blocking call:
// every helper thread blocks them.
void blockInterrupts();

class Helper;

// Workers for one piece of work, the caller's thread the first of them:
// the others are helpers taken from the process's idle ones (or made, the
// first time so many are wanted at once) and given back when the team
// ends. A team may be made inside another's step: it takes helpers of its
// own, so nothing waits on itself.
class Team {
public:
    explicit Team(unsigned workers);
    ~Team();
    Team(const Team&) = delete;
    Team& operator=(const Team&) = delete;

    unsigned workers() const { return m_workers; }

    // Runs work(0) ... work(workers() - 1), each once, and returns when all
    // have ended. The first failure of any stops the step (`stopping()`
    // holds from then on, for the work to check) and is rethrown here once;
    // the step after it starts clean.
    void run(const std::function<void(unsigned)>& work);

    // Whether a failure of the running step asks the others to end early.
    bool stopping() const { return m_failed.load(std::memory_order_relaxed); }

    // Runs item(worker, i) for every i below `count`, each once, the
    // workers taking the next item in turn; after a failure no further item
    // starts. Items should be large enough to outweigh taking one (an
    // atomic increment that every worker contends for).
    template <typename Item>
    void forEachItem(std::size_t count, Item&& item)
    {
        std::atomic<std::size_t> next{0};
        run([&](unsigned worker) {
            for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count && !stopping();
                 i = next.fetch_add(1, std::memory_order_relaxed))
                item(worker, i);
        });
    }

private:
    friend class Helper;
    friend class Background;
    void fail(std::exception_ptr failure) noexcept;
    // Wakes the helpers that `worker` wakes for a step handed out.
    void wakeAfter(unsigned worker) noexcept;

    unsigned m_workers;
    std::vector<Helper*> m_helpers;
    std::atomic<bool> m_failed{false};
    std::exception_ptr m_failure;
};

// One piece of work beside the caller's, on a helper of its own for as
// long as it takes (a feed that reads ahead, a writer that writes behind).
// Throws Error ("Resource temporarily unavailable") where no thread can be
// had, in the words a thread that cannot start would use.
class Background {
public:
    explicit Background(std::function<void()> work);
    // Waits for the work to end.
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

private:
    std::function<void()> m_work;
    std::function<void(unsigned)> m_step;
    Team m_team;
};

// Runs work(0) here and work(1) ... work(workers - 1) on helpers, once
// each; the first failure of any is rethrown once all have ended.
template <typename Work>
void inParallel(unsigned workers, Work&& work)
{
    if (workers < 2) {
        work(0u);
        return;
    }
    Team team(workers);
    team.run(std::function<void(unsigned)>(std::ref(work)));
}

// Runs item(i) for every i below `count` on up to `workers` workers, each
// taking the next item in turn; the first failure ends the loop (no item
// starts after it) and is rethrown.
template <typename Item>
void forEachItem(unsigned workers, std::size_t count, Item&& item)
{
    const auto used =
        static_cast<unsigned>(std::min<std::size_t>(std::max(workers, 1u), std::max<std::size_t>(count, 1)));
    if (used < 2) {
        for (std::size_t i = 0; i < count; ++i)
            item(i);
        return;
    }
    Team team(used);
    team.forEachItem(count, [&](unsigned, std::size_t i) { item(i); });
}

// Sizes `items` to `count` elements as resize() does, each made as its
// type makes it without a value (zeros for numbers), after the workers, a
// part each, have touched the pages the new elements take (and, where the
// vector moves, the pages of its new room): the kernel clears a fresh page
// on the thread that first touches it, which would otherwise be this one
// alone (words Sort Only: bench/HISTORY.md, step 35). Below a few
// megabytes the pages are left to resize(): handing out a step takes some
// microseconds, clearing 4 MB of fresh pages about a millisecond (a
// choice, not measured on its own).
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

} // namespace lineops::detail
