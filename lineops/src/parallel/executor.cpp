// SPDX-License-Identifier: GPL-3.0-or-later
#include "parallel/executor.h"

#include "lineops/errors.h"
#include "lineops/resources.h"

#include <cerrno>
#include <linux/futex.h>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lineops::detail {

namespace {

sigset_t interrupts()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, signal);
    return set;
}

} // namespace

void blockInterrupts()
{
    const sigset_t set = interrupts();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

namespace {

bool addressSpaceLimited()
{
    struct rlimit limit {};
    return ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

} // namespace

std::uint64_t addressSpaceOfHelpers(unsigned workers)
{
    return addressSpaceLimited() ? std::uint64_t(std::max(workers, 1u) - 1) * kAddressSpacePerHelper : 0;
}

void capArenas()
{
    constexpr unsigned kArenasPerCore = 2;
    constexpr unsigned kLeastArenas = 8;
    ::mallopt(M_ARENA_MAX,
              addressSpaceLimited() ? 1 : static_cast<int>(std::max(kArenasPerCore * availableCores(), kLeastArenas)));
}

namespace {

// Sleeps while `word` holds `old`, woken by wakeOne(word). The futex itself,
// not std::atomic's wait: the kernel compares the word as the thread goes to
// sleep, so that a wake between the last look and the sleep is never lost.
// libstdc++ 12's wait and notify_one missed such a wake about once in ten
// thousand steps of 64 workers under the sanitizers, and the step hung.
void sleepWhile(const std::atomic<std::uint32_t>& word, std::uint32_t old) noexcept
{
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free);
    while (word.load(std::memory_order_acquire) == old)
        ::syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, old, nullptr, nullptr, 0);
}

void wakeOne(std::atomic<std::uint32_t>& word) noexcept
{
    ::syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

} // namespace

// A thread kept for the steps of any team: asleep on its own word until a
// step is handed to it, then it runs its part, says so on another word and
// sleeps again. A helper lives as long as the process; both words are its
// own, so that a team may end as soon as it has heard the last of them.
class Helper {
public:
    // Starts the thread, with interrupts blocked from its first instruction
    // and a stack of kHelperStackBytes; false when no thread can be had.
    bool start()
    {
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0)
            return false;
        pthread_attr_setstacksize(&attributes, kHelperStackBytes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        const sigset_t set = interrupts();
        sigset_t former;
        pthread_sigmask(SIG_BLOCK, &set, &former);
        pthread_t thread;
        const int made = pthread_create(&thread, &attributes, &Helper::serve, this);
        pthread_sigmask(SIG_SETMASK, &former, nullptr);
        pthread_attr_destroy(&attributes);
        return made == 0;
    }

    // Hands the helper its part of a step; wake() then wakes it, unless it
    // has seen the step already on its own.
    void hand(Team* team, unsigned worker, const std::function<void(unsigned)>* work)
    {
        m_team = team;
        m_worker = worker;
        m_work = work;
        m_handedSteps = m_handed.fetch_add(1, std::memory_order_release) + 1;
    }

    void wake() { wakeOne(m_handed); }

    // Returns once the helper has run the step handed to it last.
    void waitDone()
    {
        for (std::uint32_t finished = m_finished.load(std::memory_order_acquire); finished != m_handedSteps;
             finished = m_finished.load(std::memory_order_acquire))
            sleepWhile(m_finished, finished);
    }

private:
    static void* serve(void* self)
    {
        static_cast<Helper*>(self)->serve();
        return nullptr;
    }

    [[noreturn]] void serve()
    {
        for (std::uint32_t seen = 0;;) {
            sleepWhile(m_handed, seen);
            seen = m_handed.load(std::memory_order_acquire);
            // Helpers wake each other in a tree, two each, so that waking
            // many takes the steps of a tree's depth instead of a call a
            // helper on the caller's thread.
            m_team->wakeAfter(m_worker);
            try {
                (*m_work)(m_worker);
            } catch (...) {
                m_team->fail(std::current_exception());
            }
            m_finished.store(seen, std::memory_order_release);
            wakeOne(m_finished);
        }
    }

    // Written by the team's thread before the step's word, read by the
    // helper after it.
    Team* m_team = nullptr;
    unsigned m_worker = 0;
    const std::function<void(unsigned)>* m_work = nullptr;
    // Only the team's thread.
    std::uint32_t m_handedSteps = 0;
    std::atomic<std::uint32_t> m_handed{0};
    std::atomic<std::uint32_t> m_finished{0};
};

namespace {

// The process's idle helpers. A child made by fork() has none of its
// parent's threads: it forgets the helpers it inherited the records of.
class Pool {
public:
    Helper* take()
    {
        {
            const std::lock_guard lock(m_mutex);
            forgetAfterFork();
            if (!m_idle.empty()) {
                Helper* const helper = m_idle.back();
                m_idle.pop_back();
                return helper;
            }
        }
        capArenas();
        auto* helper = new Helper;
        if (!helper->start()) {
            delete helper;
            return nullptr;
        }
        return helper;
    }

    void giveBack(Helper* helper)
    {
        const std::lock_guard lock(m_mutex);
        forgetAfterFork();
        m_idle.push_back(helper);
    }

private:
    void forgetAfterFork()
    {
        if (const pid_t process = ::getpid(); process != m_process) {
            // Their threads are gone; their records are left as they are.
            m_idle.clear();
            m_process = process;
        }
    }

    std::mutex m_mutex;
    std::vector<Helper*> m_idle;
    pid_t m_process = ::getpid();
};

// Made once and never destroyed: idle helpers sleep on until the process
// ends, whatever order its statics end in.
Pool& pool()
{
    static Pool* const idle = new Pool;
    return *idle;
}

} // namespace

Team::Team(unsigned workers) : m_workers(std::max(workers, 1u))
{
    m_helpers.reserve(m_workers - 1);
    for (unsigned helper = 1; helper < m_workers; ++helper) {
        Helper* const taken = pool().take();
        // No more threads to be had (as when memory is short): the
        // caller's thread does the rest of each step itself.
        if (taken == nullptr)
            break;
        m_helpers.push_back(taken);
    }
}

Team::~Team()
{
    for (Helper* helper : m_helpers)
        pool().giveBack(helper);
    // A helper's allocations come from a malloc arena it may share with few
    // others (`capArenas`), and an arena keeps what is freed in it: what a
    // step's workers freed would stay held, arena by arena, beside what the
    // next step takes from other arenas (256 workers, --memory 64M,
    // --keep-order: up to 100 MB held with 24 MB in use). What the arenas
    // hold free goes back to the system once a team of three or more ends:
    // a walk of their free chunks, nothing measurable beside the steps at 15
    // workers (bench/HISTORY.md, sitting 32).
    if (m_workers > 2)
        ::malloc_trim(0);
}

void Team::fail(std::exception_ptr failure) noexcept
{
    if (!m_failed.exchange(true, std::memory_order_acq_rel))
        m_failure = std::move(failure);
}

void Team::run(const std::function<void(unsigned)>& work)
{
    const auto helpers = static_cast<unsigned>(m_helpers.size());
    for (unsigned helper = 0; helper < helpers; ++helper)
        m_helpers[helper]->hand(this, helper + 1, &work);
    wakeAfter(0);
    for (unsigned worker = 0; worker < m_workers && !stopping(); ++worker) {
        if (worker != 0 && worker <= helpers)
            continue;
        try {
            work(worker);
        } catch (...) {
            fail(std::current_exception());
        }
    }
    for (Helper* helper : m_helpers)
        helper->waitDone();
    // The step's failure goes with it: the next starts clean.
    std::exception_ptr failure = std::move(m_failure);
    m_failure = nullptr;
    m_failed.store(false, std::memory_order_relaxed);
    if (failure)
        std::rethrow_exception(failure);
}

Background::Background(std::function<void()> work)
    : m_work(std::move(work)), m_step([this](unsigned) { m_work(); }), m_team(2)
{
    if (m_team.m_helpers.empty())
        throw Error(systemErrorText(EAGAIN));
    m_team.m_helpers.front()->hand(&m_team, 1, &m_step);
    m_team.wakeAfter(0);
}

Background::~Background()
{
    // The work catches its own failures; one that escapes it is dropped
    // with the team.
    m_team.m_helpers.front()->waitDone();
}

void Team::wakeAfter(unsigned worker) noexcept
{
    // Worker w wakes workers 2w + 1 and 2w + 2, which are helpers
    // 2w and 2w + 1.
    for (const unsigned child : {2 * worker, 2 * worker + 1}) {
        if (child < m_helpers.size())
            m_helpers[child]->wake();
    }
}

} // namespace lineops::detail
