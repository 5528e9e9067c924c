// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/progress.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace brimselcli {

// A bar on standard error, "Sorting  [#####.....]  50%", redrawn in place
// while the operation works, once it has worked for half a second; erased at
// the end. Without a terminal it draws nothing unless told to, so what
// scripts and logs capture stays as it was. It asks the operation to stop
// once an interrupt came (see interrupts.h).
class TerminalProgress : public lineops::ProgressSnapshot {
public:
    explicit TerminalProgress(bool draw);
    ~TerminalProgress() override;
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    bool stopRequested() const override;

private:
    // Waits, returning false once the operation has ended.
    bool waitFor(std::chrono::milliseconds time);
    void paint();
    void draw() const;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_ended = false;
    std::thread m_painter;
};

} // namespace brimselcli
