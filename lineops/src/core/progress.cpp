// SPDX-License-Identifier: GPL-3.0-or-later
#include "lineops/progress.h"

#include <algorithm>

namespace lineops {

// Sums the work of several threads in one atomic counter and reports only when the sum reaches the
// next threshold. A step is total / 200 but at least 1, so a total of 1000 reports about every 5.
// A stop request is checked before each report and ends the work by exception, already in the
// constructor if it came early.
ProgressMeter::ProgressMeter(Progress* progress, Stage stage, std::uint64_t total)
    : m_progress(progress), m_stage(stage), m_total(total), m_step(std::max<std::uint64_t>(total / 200, 1))
{
    if (m_progress != nullptr) {
        checkStop();
        m_progress->advance(m_stage, 0, m_total);
        m_nextReport = m_step;
    }
}

void ProgressMeter::add(std::uint64_t amount)
{
    if (m_progress == nullptr)
        return;
    const std::uint64_t done = m_done.fetch_add(amount, std::memory_order_relaxed) + amount;
    std::uint64_t next = m_nextReport.load(std::memory_order_relaxed);
    if (done < next)
        return;
    // One thread wins each step; the others go on without reporting.
    if (m_nextReport.compare_exchange_strong(next, done + m_step, std::memory_order_relaxed)) {
        checkStop();
        // The amounts added may exceed the total, so the reported figure is capped.
        m_progress->advance(m_stage, std::min(done, m_total), m_total);
    }
}

void ProgressMeter::checkStop() const
{
    if (m_progress != nullptr && m_progress->stopRequested())
        throw ECancelled();
}

void ProgressMeter::finish()
{
    if (m_progress == nullptr)
        return;
    checkStop();
    m_progress->advance(m_stage, m_total, m_total);
}

} // namespace lineops
