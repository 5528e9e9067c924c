// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/aheadwriter.h"

#include "parallel/executor.h"

#include <utility>

namespace lineops::detail {

// One mutex-guarded slot passes between the caller and the background thread: write() fills it and
// sets m_pending, serve() writes it to the file and clears the flag, and both sides wait on
// m_changed.
AheadWriter::AheadWriter(ReplacingFile& file) : m_file(file)
{
    m_background.emplace([this] { serve(); });
}

AheadWriter::~AheadWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_background.reset();
}

void AheadWriter::write(std::string_view block)
{
    std::unique_lock lock(m_mutex);
    waitIdle(lock);
    m_block = block;
    m_pending = true;
    lock.unlock();
    m_changed.notify_all();
}

void AheadWriter::wait()
{
    std::unique_lock lock(m_mutex);
    waitIdle(lock);
}

void AheadWriter::waitIdle(std::unique_lock<std::mutex>& lock)
{
    m_changed.wait(lock, [&] { return !m_pending; });
    // The exchange empties m_failure, so one failure is thrown once and a later call can go on.
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
}

void AheadWriter::serve()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_pending || m_stopping; });
        // Reached with nothing pending only when stopping: a block handed over before m_stopping
        // was set is still written first.
        if (!m_pending)
            return;
        const std::string_view block = m_block;
        lock.unlock();
        std::exception_ptr failure;
        try {
            m_file.write(block);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        // Set under the same lock as m_pending, so a waiter that finds the slot idle also finds
        // its failure.
        m_failure = failure;
        m_pending = false;
        m_changed.notify_all();
    }
}

} // namespace lineops::detail
