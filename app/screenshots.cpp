// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the main window (empty, at work on a Deduplicate of a small sample
// with its progress showing, and after it, on a light and on a dark palette)
// and the About box on both palettes to PNG files in
// the folder given as the argument. Meant for the offscreen platform; the
// README's pictures come from here.
#include "app/application.h"
#include "app/translations.h"

#include <window/aboutbox.h>
#include <window/artwork.h>
#include <window/backgroundwork.h>
#include <window/darkpalette.h>
#include <window/mainwindow.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>

namespace {

// Screenshots need no dialogs and show no errors; any that comes is printed.
class PrintingBoxes : public ui::MessageBoxes {
public:
    void critical(QWidget*, const QString& caption, const QString& text) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        failed = true;
    }
    bool question(QWidget*, const QString&, const QString&) override { return true; }
    bool failed = false;
};

// The open dialog "chooses" the sample file.
class SampleDialogs : public ui::FileDialogRunner {
public:
    std::optional<ui::FileDialogAnswer> run(QWidget*, const ui::FileDialogRequest&) override
    {
        return ui::FileDialogAnswer{sample, QString(), {}};
    }
    QString sample;
};

bool save(QWidget& widget, const QString& path)
{
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Holds the work a third of the way through sorting and has the window
// thread run `whileHeld`, which must call release().
class HoldWhileSorting : public ui::WorkProbe {
public:
    HoldWhileSorting(QObject& context, std::function<void()> whileHeld)
        : m_context(context), m_whileHeld(std::move(whileHeld))
    {
    }
    void reached(ui::WorkKind, lineops::Stage stage, std::uint64_t done, std::uint64_t total) override
    {
        std::unique_lock lock(m_mutex);
        if (m_held || stage != lineops::Stage::Sorting || done * 3 < total)
            return;
        m_held = true;
        QMetaObject::invokeMethod(&m_context, m_whileHeld, Qt::QueuedConnection);
        m_wake.wait(lock, [this] { return m_released; });
    }
    void release()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
    }

private:
    QObject& m_context;
    std::function<void()> m_whileHeld;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_held = false;
    bool m_released = false;
};

// Saves the window once its progress panel shows, then lets the work go on.
void saveWhenProgressShows(QWidget& window, const QString& path, HoldWhileSorting& work, bool& saved)
{
    if (!window.findChild<QWidget*>(QStringLiteral("ProgressPanel"))->isVisible()) {
        QTimer::singleShot(50, &window,
                           [&window, path, &work, &saved] { saveWhenProgressShows(window, path, work, saved); });
        return;
    }
    saved = save(window, path);
    work.release();
}

const char* const kSample = "pear\nApple\nbanana\napple\nCherry\npear\nBanana\ndate\ncherry\nelderberry\nfig\nApple\n";

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // In the language of the locale, as the program is.
    app::installTranslations(application, app::translationsFolder());
    QApplication::setWindowIcon(ui::mainIcon());
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);

    PrintingBoxes boxes;
    SampleDialogs dialogs;
    ui::ErrorDisplay errors(boxes, QStringLiteral("Brimsel"));
    app::ProgramWindows windows(lineops::TextSettings{"en_US", "UTF-8"}, errors, dialogs);
    ui::MainWindow& window = windows.mainWindow();
    window.show();
    QApplication::processEvents();

    bool ok = save(window, folder + QStringLiteral("/main-window.png"));

    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("fruit.txt"));
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(kSample) < 0)
        return 1;
    file.close();
    dialogs.sample = source;
    window.findChild<QToolButton*>(QStringLiteral("ToolButton1"))->click();
    bool workingSaved = false;
    HoldWhileSorting holder(window, [&] {
        saveWhenProgressShows(window, folder + QStringLiteral("/main-window-working.png"), holder, workingSaved);
    });
    window.setWorkProbe(&holder);
    window.findChild<QToolButton*>(QStringLiteral("ToolButton2"))->click();
    window.setWorkProbe(nullptr);
    ok = workingSaved && ok;
    QApplication::processEvents();
    ok = save(window, folder + QStringLiteral("/main-window-deduplicated.png")) && ok;

    ui::AboutBox& about = windows.aboutBox();
    about.show();
    QApplication::processEvents();
    ok = save(about, folder + QStringLiteral("/about-box.png")) && ok;
    about.hide();

    // The same window after a Deduplicate on a dark palette, as a dark desktop theme gives it.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(ui::darkPalette());
    app::ProgramWindows darkWindows(lineops::TextSettings{"en_US", "UTF-8"}, errors, dialogs);
    ui::MainWindow& dark = darkWindows.mainWindow();
    dark.show();
    dark.findChild<QToolButton*>(QStringLiteral("ToolButton1"))->click();
    dark.findChild<QToolButton*>(QStringLiteral("ToolButton2"))->click();
    QApplication::processEvents();
    ok = save(dark, folder + QStringLiteral("/main-window-dark.png")) && ok;
    ui::AboutBox& darkAbout = darkWindows.aboutBox();
    darkAbout.show();
    QApplication::processEvents();
    ok = save(darkAbout, folder + QStringLiteral("/about-box-dark.png")) && ok;
    darkAbout.hide();
    return ok && !boxes.failed ? 0 : 1;
}
