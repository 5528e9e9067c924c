// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/errors.h"

#include <atomic>
#include <cstdint>

namespace lineops {

enum class Stage { Reading, Sorting, Writing };

// Watches a long operation: told how far its stages are, and asked now and
// then whether to stop. Both calls can come from any of the operation's
// threads, at the same time, so implementations keep them cheap and
// thread-safe (atomics, not locks held long).
class Progress {
public:
    virtual ~Progress() = default;
    virtual void advance(Stage stage, std::uint64_t done, std::uint64_t total) = 0;
    virtual bool stopRequested() const = 0;
};

// A Progress that keeps the latest report for a reader on another thread (a
// progress bar) and stops the work once asked to. Only atomics, so reports
// may come from several threads at once.
class ProgressSnapshot : public Progress {
public:
    void advance(Stage stage, std::uint64_t done, std::uint64_t total) override
    {
        m_stage.store(stage, std::memory_order_relaxed);
        m_total.store(total, std::memory_order_relaxed);
        m_done.store(done, std::memory_order_relaxed);
    }
    bool stopRequested() const override { return m_stop.load(std::memory_order_relaxed); }

    void requestStop() noexcept { m_stop.store(true, std::memory_order_relaxed); }
    Stage stage() const noexcept { return m_stage.load(std::memory_order_relaxed); }
    std::uint64_t done() const noexcept { return m_done.load(std::memory_order_relaxed); }
    std::uint64_t total() const noexcept { return m_total.load(std::memory_order_relaxed); }

private:
    std::atomic<Stage> m_stage{Stage::Reading};
    std::atomic<std::uint64_t> m_done{0};
    std::atomic<std::uint64_t> m_total{0};
    std::atomic<bool> m_stop{false};
};

// Counts the work of one stage for a Progress, from one or more threads:
// reports whenever another half per cent is done and throws ECancelled once
// a stop is requested. Without a Progress it does nothing.
class ProgressMeter {
public:
    // Loops report in steps of this many entries, or of kBytesPerReport
    // bytes: told of every entry, the shared counter moved between the
    // cores and took 3 % of the time (bench/HISTORY.md, step 11).
    static constexpr std::uint64_t kEntriesPerReport = 4096;
    static constexpr std::uint64_t kBytesPerReport = std::uint64_t(64) << 10;

    ProgressMeter(Progress* progress, Stage stage, std::uint64_t total);

    void add(std::uint64_t amount);
    // Throws ECancelled when a stop was requested.
    void checkStop() const;
    void finish();

private:
    Progress* m_progress;
    Stage m_stage;
    std::uint64_t m_total;
    std::uint64_t m_step;
    std::atomic<std::uint64_t> m_done{0};
    std::atomic<std::uint64_t> m_nextReport{0};
};

} // namespace lineops
