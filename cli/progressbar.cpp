// SPDX-License-Identifier: GPL-3.0-or-later
#include "progressbar.h"

#include "interrupts.h"
#include "messages.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace brimselcli {

namespace {

constexpr int kBarCells = 30;

} // namespace

TerminalProgress::TerminalProgress(bool draw)
{
    if (draw)
        m_painter = std::thread([this] { paint(); });
}

TerminalProgress::~TerminalProgress()
{
    if (!m_painter.joinable())
        return;
    {
        // The flag is set under the lock, so the painter cannot miss the wake-up between testing
        // it and going to sleep.
        const std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_wake.notify_all();
    m_painter.join();
}

bool TerminalProgress::stopRequested() const
{
    return interrupted();
}

bool TerminalProgress::waitFor(std::chrono::milliseconds time)
{
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, time, [this] { return m_ended; });
}

void TerminalProgress::paint()
{
    leaveInterruptsToOthers();
    if (!waitFor(std::chrono::milliseconds(500)))
        return;
    do
        draw();
    while (waitFor(std::chrono::milliseconds(100)));
    // Blanks out 50 columns. The bar takes 48 with a stage name of at most ten: 10 for the name, 2
    // for " [", 30 cells, 2 for "] " and 4 for the percentage.
    std::fprintf(stderr, "\r%*s\r", kBarCells + 20, "");
    std::fflush(stderr);
}

void TerminalProgress::draw() const
{
    static const char* const kStageNames[] = {_("Reading"), _("Sorting"), _("Writing")};
    const std::uint64_t total = this->total();
    // Keeps the percentage at 100 or less; beyond it cells would exceed kBarCells, and the count
    // of dots below would turn negative and wrap to a huge size.
    const std::uint64_t done = std::min(this->done(), total);
    const int percent = total == 0 ? 0 : static_cast<int>(done * 100 / total);
    // Rounds down: 50% fills 15 cells, 99% fills 29, and only 100% fills all 30.
    const int cells = percent * kBarCells / 100;
    std::string bar(static_cast<std::size_t>(cells), '#');
    bar.append(static_cast<std::size_t>(kBarCells - cells), '.');
    std::fprintf(stderr, "\r%-10s [%s] %3d%%", kStageNames[static_cast<int>(stage())], bar.c_str(), percent);
    std::fflush(stderr);
}

} // namespace brimselcli
