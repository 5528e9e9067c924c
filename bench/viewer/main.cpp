// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the viewer pane on one file: the time of show file plus line count,
// the peak memory of the process, how long the pane takes to jump to the
// end, page and draw there, and how long a change of width takes.
#include "viewer/viewerpane.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void pressKey(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(&widget, &press);
}

// Processor time of the process so far, which the machine's other load does not inflate.
double cpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes about `megabytes` MB of text lines of 1 to 120 characters (words and
// spaces, now and then a long line that wraps), ending in CR LF or LF.
int generate(const char* path, long megabytes)
{
    static const char* const kWords[] = {"alpha", "beta",  "gamma",  "delta", "line",
                                         "text",  "value", "Zürich", "x",     "0123456789"};
    std::mt19937 random(42);
    std::ofstream out(path, std::ios::binary);
    std::string buffer;
    const long long target = megabytes * 1024LL * 1024LL;
    long long written = 0;
    while (written < target) {
        buffer.clear();
        while (buffer.size() < (1u << 20)) {
            const std::size_t length = random() % 50 == 0 ? 300 : 1 + random() % 120;
            std::size_t start = buffer.size();
            while (buffer.size() - start < length) {
                buffer += kWords[random() % 10];
                buffer += ' ';
            }
            buffer += random() % 2 ? "\r\n" : "\n";
        }
        out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        written += static_cast<long long>(buffer.size());
    }
    return out ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--generate")
        return generate(argv[2], std::atol(argv[3]));
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: viewer-bench FILE [WIDTH]\n       viewer-bench --generate FILE MEGABYTES\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int width = argc == 3 ? std::atoi(argv[2]) : 650;

    ui::ViewerPane pane;
    pane.setTextSettings({"root", "UTF-8"});
    pane.resize(width, 400);
    pane.show();
    pane.setFocus();
    const long baseKilobytes = peakKilobytes();

    const Clock::time_point start = Clock::now();
    const double cpuStart = cpuMilliseconds();
    std::int64_t rows = 0;
    try {
        pane.showFile(argv[1]);
        rows = pane.lineCount();
    } catch (const lineops::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    const double showMs = millisecondsSince(start);
    const double showCpuMs = cpuMilliseconds() - cpuStart;
    std::printf("rows=%lld ms=%.0f peak_kb=%ld\n", static_cast<long long>(rows), showMs, peakKilobytes());
    std::fflush(stdout);

    // What the user does next: jump to the end, page up, draw.
    Clock::time_point step = Clock::now();
    pressKey(pane, Qt::Key_End, Qt::ControlModifier);
    pane.grab();
    const double endMs = millisecondsSince(step);
    step = Clock::now();
    for (int i = 0; i < 10; ++i) {
        pressKey(pane, Qt::Key_PageUp);
        pane.grab();
    }
    const double pageMs = millisecondsSince(step) / 10;
    step = Clock::now();
    pressKey(pane, Qt::Key_Home, Qt::ControlModifier);
    pane.grab();
    const double homeMs = millisecondsSince(step);
    std::fprintf(stderr, "cpu_ms=%.0f before_show_peak_kb=%ld jump_end_ms=%.1f page_up_ms=%.1f jump_start_ms=%.1f\n",
                 showCpuMs, baseKilobytes, endMs, pageMs, homeMs);

    // A change of width in the middle of the text, as dragging the window's
    // edge gives: how long until the pane has drawn at the new width (one
    // resize, then the mean of ten small steps), and until its row count is
    // known again.
    for (int i = 0; i < 40; ++i)
        pressKey(pane, Qt::Key_PageDown);
    pane.verticalScrollBar()->setValue(pane.verticalScrollBar()->maximum() / 2);
    step = Clock::now();
    pane.resize(width + 120, 400);
    pane.grab();
    const double resizeMs = millisecondsSince(step);
    step = Clock::now();
    for (int i = 1; i <= 10; ++i) {
        pane.resize(width + 120 - 8 * i, 400);
        pane.grab();
    }
    const double dragStepMs = millisecondsSince(step) / 10;
    step = Clock::now();
    const std::int64_t settledRows = pane.lineCount();
    const double settleMs = millisecondsSince(step);
    std::fprintf(stderr, "resize_ms=%.1f drag_step_ms=%.1f settle_ms=%.0f rows_after=%lld\n", resizeMs, dragStepMs,
                 settleMs, static_cast<long long>(settledRows));
    return 0;
}
