// SPDX-License-Identifier: GPL-3.0-or-later
#include "fileload_test.h"

#include "testfiles.h"

#include "viewer/fileload.h"
#include "viewer/viewerpane.h"

#include <QTest>

#include <mutex>
#include <thread>
#include <vector>

using ui::FileLoad;
using ui::ViewerPane;

namespace {

// Each pane gets the same charset and size, so wrapping that depends on the width comes out alike
// and one pane can be compared with another.
std::unique_ptr<ViewerPane> makePane()
{
    auto pane = std::make_unique<ViewerPane>();
    pane->setTextSettings({"root", "UTF-8"});
    pane->resize(400, 300);
    pane->show();
    return pane;
}

// Reads the text through the selection, so it leaves everything in the pane selected.
QString shownText(ViewerPane& pane)
{
    pane.selectAll();
    return pane.selectedText();
}

// Keeps every report; asks to stop once `stopAfter` reports have been made.
class RecordingProgress : public lineops::Progress {
public:
    struct Report {
        lineops::Stage stage;
        std::uint64_t done;
        std::uint64_t total;
    };
    // The default limit is never reached in practice, so such a recorder lets the load run to its
    // end.
    explicit RecordingProgress(std::size_t stopAfter = SIZE_MAX) : m_stopAfter(stopAfter) {}

    void advance(lineops::Stage stage, std::uint64_t done, std::uint64_t total) override
    {
        const std::lock_guard lock(m_mutex);
        reports.push_back({stage, done, total});
    }
    // Stopping by a count of reports, not by time, puts the stop at the same point in each run: 0
    // stops at the first question, 1 after the first report.
    bool stopRequested() const override
    {
        const std::lock_guard lock(m_mutex);
        return reports.size() >= m_stopAfter;
    }

    // Open to the tests without the lock, so read it only once run() has returned.
    std::vector<Report> reports;

private:
    std::size_t m_stopAfter;
    // Mutable because stopRequested() is const and still has to lock.
    mutable std::mutex m_mutex;
};

// A text of many short lines and some long ones that wrap.
std::string manyLines(std::size_t lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines; ++i)
        text += i % 100 == 0 ? std::string(300, 'w') + "\n" : "line " + std::to_string(i) + "\r\n";
    return text;
}

} // namespace

void FileLoadTest::loadOnAnotherThreadShowsWhatShowFileShows_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain, wrapping") << QByteArray::fromStdString(manyLines(20'000));
    QTest::newRow("rich text") << QByteArray("{\\rtf1 first\\par second\\par}");
    QTest::newRow("empty") << QByteArray();
}

void FileLoadTest::loadOnAnotherThreadShowsWhatShowFileShows()
{
    QFETCH(QByteArray, bytes);
    TestFiles files;
    const std::string path = files.write("text.txt", bytes.toStdString());
    auto direct = makePane();
    direct->showFile(path);

    auto pane = makePane();
    // The load is made and shown on the test's own thread, where Qt widgets must be used; only
    // run() goes to the worker. The join has to come before showIn(), or the result could be taken
    // while it is still being written.
    FileLoad load(*pane, path);
    RecordingProgress progress;
    std::thread worker([&] { load.run(&progress); });
    worker.join();
    load.showIn(*pane);
    QCOMPARE(pane->lineCount(), direct->lineCount());
    QCOMPARE(shownText(*pane), shownText(*direct));
}

// Reading and laying out report as one run: from nothing, never backwards,
// to the whole.
void FileLoadTest::reportsOneRisingRunToItsEnd()
{
    TestFiles files;
    const std::string path = files.write("big.txt", manyLines(300'000));
    auto pane = makePane();
    FileLoad load(*pane, path);
    RecordingProgress progress;
    load.run(&progress);
    const auto& reports = progress.reports;
    // Also what the "while laying out" row below relies on: it loads a text of the same size and
    // can stop there only if a hundredth report is made.
    QVERIFY2(reports.size() > 100, qPrintable(QString::number(reports.size())));
    QCOMPARE(reports.front().done, std::uint64_t(0));
    QCOMPARE(reports.back().done, reports.back().total);
    double last = 0;
    for (const auto& report : reports) {
        // The stage stays Reading for the whole run, laying out included.
        QVERIFY(report.stage == lineops::Stage::Reading);
        QVERIFY(report.total > 0 && report.done <= report.total);
        // Compares shares of the whole, not bare counts, so the check holds even if the total
        // changes between reports. The total was checked above to be over zero, which the division
        // needs.
        const double fraction = double(report.done) / double(report.total);
        QVERIFY2(fraction >= last, qPrintable(QStringLiteral("%1 after %2").arg(fraction).arg(last)));
        last = fraction;
    }
}

// A stop asked for while reading or while laying out ends the load with
// ECancelled; the pane still shows what it showed.
void FileLoadTest::stopLeavesThePaneAsItWas_data()
{
    QTest::addColumn<int>("reportsBeforeStop");
    QTest::newRow("at once") << 0;
    QTest::newRow("while reading") << 1;
    QTest::newRow("while laying out") << 100;
}

void FileLoadTest::stopLeavesThePaneAsItWas()
{
    QFETCH(int, reportsBeforeStop);
    TestFiles files;
    auto pane = makePane();
    pane->showFile(files.write("shown.txt", "one\ntwo\n"));
    FileLoad load(*pane, files.write("big.txt", manyLines(300'000)));
    RecordingProgress progress(static_cast<std::size_t>(reportsBeforeStop));
    QVERIFY_THROWS_EXCEPTION(lineops::ECancelled, load.run(&progress));
    // Past half of the total is taken as the sign that the stop came after the reading; should the
    // reports become finer or coarser, the 100 above may need changing.
    if (reportsBeforeStop >= 100)
        QVERIFY(progress.reports.back().done * 2 > progress.reports.back().total);
    QCOMPARE(pane->lineCount(), 2);
    QCOMPARE(shownText(*pane), QStringLiteral("one\ntwo\n"));
}

// A file in UTF-16 with its byte-order mark is text in any locale: shown as
// its characters, one line per line break, never as bytes with NULs between.
void FileLoadTest::utf16WithItsMarkShowsAsText_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("lines");
    // Mixes letters beyond ASCII, a tab, both "\r\n" breaks and U+1D11E, which takes two UTF-16
    // units (D834 DD1E) and must come back as one character.
    const QString mixed = QStringLiteral("Gr\u00fc\u00dfe\r\n\U0001D11E clef\tend\r\nlast");
    QTest::newRow("little endian") << QByteArray("UTF-8") << false << mixed
                                   << QStringLiteral("Gr\u00fc\u00dfe\n\U0001D11E clef\tend\nlast") << 3;
    QTest::newRow("big endian") << QByteArray("UTF-8") << true << mixed
                                << QStringLiteral("Gr\u00fc\u00dfe\n\U0001D11E clef\tend\nlast") << 3;
    QTest::newRow("little endian, Latin-1 locale")
        << QByteArray("ISO-8859-1") << false << QStringLiteral("a\nb\n") << QStringLiteral("a\nb\n") << 2;
    // The lone surrogate is built from a QChar, as a string literal cannot name one. It becomes
    // U+FFFD and the x after it survives.
    QTest::newRow("big endian, unpaired surrogate")
        << QByteArray("UTF-8") << true << QString(QChar(0xD800)) + QStringLiteral("x") << QStringLiteral("\uFFFDx")
        << 1;
    QTest::newRow("only the mark") << QByteArray("UTF-8") << false << QString() << QString() << 0;
}

void FileLoadTest::utf16WithItsMarkShowsAsText()
{
    QFETCH(QByteArray, charset);
    QFETCH(bool, bigEndian);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(int, lines);
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // Written unit by unit, so that an unpaired surrogate passes through unchanged. "G" is 0x0047:
    // bytes 00 47 in big endian, 47 00 in little. The braces build each string from its two chars,
    // so the zero byte is kept.
    for (const QChar unit : text) {
        const char high = static_cast<char>(unit.unicode() >> 8);
        const char low = static_cast<char>(unit.unicode() & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    TestFiles files;
    auto pane = makePane();
    // Replaces the charset makePane() set, and does so before the load is made from the pane.
    pane->setTextSettings({"root", charset.toStdString()});
    FileLoad load(*pane, files.write("utf16.txt", bytes));
    load.run(nullptr);
    load.showIn(*pane);
    QCOMPARE(pane->lineCount(), lines);
    QCOMPARE(shownText(*pane), shown);
}
