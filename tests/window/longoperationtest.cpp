// SPDX-License-Identifier: GPL-3.0-or-later
// Commands whose work takes long: the window keeps painting and refuses other
// input while it runs, shows its progress, and Cancel stops it with nothing
// lost. A gate holds the work at a chosen stage, so "long" does not depend on
// the machine's speed.
#include "windowtestbase.h"

#include <window/backgroundwork.h>
#include <window/mainwindow.h>

#include <lineops/collation.h>
#include <viewer/viewerpane.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace {

using testsupport::readAll;

// Holds the background work at the first report that `holdAt` picks, until
// the test releases it, and meanwhile has the user-interface thread run
// `whileHeld` (queued to `context`). A worker held far longer than any test
// needs goes on by itself, so a window that ran its work on its own thread
// fails the test instead of hanging it.
class WorkGate : public ui::WorkProbe {
public:
    using Pick = std::function<bool(ui::WorkKind kind, lineops::Stage stage)>;
    explicit WorkGate(Pick holdAt) : m_holdAt(std::move(holdAt)) {}

    void whileHeld(QObject* context, std::function<void()> action)
    {
        m_context = context;
        m_whileHeld = std::move(action);
    }

    void reached(ui::WorkKind kind, lineops::Stage stage, std::uint64_t, std::uint64_t) override
    {
        std::unique_lock lock(m_mutex);
        if (m_passed || !m_holdAt(kind, stage))
            return;
        m_passed = true;
        QMetaObject::invokeMethod(m_context, m_whileHeld, Qt::QueuedConnection);
        m_wake.wait_for(lock, std::chrono::seconds(30), [this] { return m_released; });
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
    Pick m_holdAt;
    QObject* m_context = nullptr;
    std::function<void()> m_whileHeld;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
    bool m_passed = false;
};

WorkGate::Pick atStage(lineops::Stage wanted)
{
    return [wanted](ui::WorkKind kind, lineops::Stage stage) { return kind != ui::WorkKind::Count && stage == wanted; };
}

// The load that follows a line operation and the count of its lines.
WorkGate::Pick atLoadAfterWriting()
{
    return [](ui::WorkKind kind, lineops::Stage) { return kind == ui::WorkKind::Load; };
}

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class LongOperationTest : public testsupport::WindowTestBase {
    Q_OBJECT
private:
    QWidget* progressPanel() { return find<QWidget>("ProgressPanel"); }
    QList<QToolButton*> toolButtons()
    {
        return m_form->findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^ToolButton")));
    }
    QStringList filesInFolder() const
    {
        return QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // Clicks `button` and runs `whileHeld` inside that command, while its
    // work is held at the gate; the gate opens when `whileHeld` returns.
    void clickAndActWhileHeld(const char* button, WorkGate& gate, const std::function<void()>& whileHeld)
    {
        bool acted = false;
        {
            // Goes with this scope, and with it an action still queued.
            QObject context;
            gate.whileHeld(&context, [&] {
                const auto open = qScopeGuard([&] { gate.release(); });
                whileHeld();
                acted = true;
            });
            m_form->setWorkProbe(&gate);
            click(button);
            m_form->setWorkProbe(nullptr);
        }
        QVERIFY2(acted, "the window handled no events while the work ran");
    }

    void cancelOnceThePanelShows(bool byEscape)
    {
        QTRY_VERIFY(progressPanel()->isVisible());
        if (byEscape)
            QTest::keyClick(edit("Edit1"), Qt::Key_Escape);
        else
            QTest::mouseClick(find<QPushButton>("CancelButton"), Qt::LeftButton);
        QCOMPARE(find<QLabel>("ProgressStage")->text(), QStringLiteral("Cancelling\u2026"));
    }

private slots:
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    // Deduplicate on tens of megabytes: while it sorts, the window paints,
    // shows the stage, keeps the busy cursor, and takes no other command and
    // no typing; afterwards everything is as the command leaves it, the
    // keyboard focus where it was.
    void longDeduplicateKeepsThePaintingWindowAndRefusesInput()
    {
        constexpr int kDistinct = 100'000;
        constexpr int kCopies = 24;
        QByteArray source;
        source.reserve(kDistinct * kCopies * 11);
        for (int copy = 0; copy < kCopies; ++copy)
            for (int i = 0; i < kDistinct; ++i)
                source += "line" + QByteArray::number((i * 7919 + copy) % kDistinct).rightJustified(6, '0') + '\n';
        QByteArray expected;
        for (int i = 0; i < kDistinct; ++i)
            expected += "line" + QByteArray::number(i).rightJustified(6, '0') + "\r\n";
        const QString sourcePath = makeFile(QStringLiteral("big.txt"), source);
        const QString output = m_folder->filePath(QStringLiteral("big_new.txt"));
        edit("Edit1")->setText(sourcePath);
        edit("Edit2")->setText(output);
        edit("Edit1")->setFocus();

        PaintCounter counter;
        m_form->installEventFilter(&counter);
        WorkGate gate(atStage(lineops::Stage::Sorting));
        clickAndActWhileHeld("ToolButton2", gate, [&] {
            QVERIFY(QGuiApplication::overrideCursor());
            counter.paints = 0;
            m_form->update();
            QTRY_VERIFY(counter.paints > 0);

            QTRY_VERIFY(progressPanel()->isVisible());
            QCOMPARE(find<QLabel>("ProgressStage")->text(), QStringLiteral("Sorting\u2026"));
            QVERIFY(find<QProgressBar>("ProgressBar")->isVisible());

            // The commands, the names and the switches look as unavailable as they are.
            for (QToolButton* button : toolButtons())
                QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
            for (const char* name : {"ToolBar2", "Edit1", "Edit2", "CheckBox1", "CheckBox2"})
                QVERIFY2(!find<QWidget>(name)->isEnabled(), name);
            QVERIFY(find<QPushButton>("CancelButton")->isEnabled());

            QTest::mouseClick(find<QToolButton>("ToolButton12"), Qt::LeftButton);
            find<QAction>("New1")->trigger();
            QTest::keyClicks(edit("Edit1"), "typed");
            QTest::mouseClick(find<QWidget>("CheckBox1"), Qt::LeftButton);
            QVERIFY(find<QCheckBox>("CheckBox1")->isChecked());
            QCOMPARE(edit("Edit1")->text(), sourcePath);
            QCOMPARE(edit("Edit2")->text(), output);
            QVERIFY(m_form->isVisible());
        });

        QCOMPARE(m_boxes->boxes.size(), std::size_t(0));
        QCOMPARE(readAll(output), expected);
        QVERIFY(status().startsWith(QStringLiteral("Status: New file created.")));
        QCOMPARE(edit("Edit4")->text(), QString::number(kDistinct));
        QCOMPARE(pane()->lineCount(), kDistinct);
        QCOMPARE(edit("Edit1")->text(), sourcePath);
        QVERIFY(!progressPanel()->isVisible());
        QVERIFY(!QGuiApplication::overrideCursor());
        // Input goes through again once the command has ended.
        for (QToolButton* button : toolButtons())
            QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
        for (const char* name : {"ToolBar2", "Edit1", "Edit2", "CheckBox1", "CheckBox2"})
            QVERIFY2(find<QWidget>(name)->isEnabled(), name);
        QCOMPARE(QApplication::focusWidget(), edit("Edit1"));
        QTest::mouseClick(find<QToolButton>("ToolButton12"), Qt::LeftButton);
        QCOMPARE(edit("Edit1")->text(), QString());
    }

    // A name box that is disabled while the work runs passes the focus to no
    // read-only count; it has it back afterwards.
    void theCountsTakeNoFocusDuringARun()
    {
        m_dialogs->choose(makeFile(QStringLiteral("in.txt"), "b\na\nb\n"));
        click("ToolButton1");
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        edit("Edit2")->setFocus();
        QTRY_VERIFY(edit("Edit2")->hasFocus());
        WorkGate gate(atStage(lineops::Stage::Sorting));
        clickAndActWhileHeld("ToolButton2", gate,
                             [&] { QVERIFY(!edit("Edit3")->hasFocus() && !edit("Edit4")->hasFocus()); });
        QTRY_VERIFY(edit("Edit2")->hasFocus());
    }

    // One bar for the whole command, the step named beside it: it does not
    // fill for the line operation and again for the load of its output.
    void oneBarForTheWholeCommand()
    {
        m_dialogs->choose(makeFile(QStringLiteral("in.txt"), "b\na\nb\n"));
        click("ToolButton1");
        WorkGate gate(atLoadAfterWriting());
        clickAndActWhileHeld("ToolButton2", gate, [&] {
            auto* bar = find<QProgressBar>("ProgressBar");
            QTRY_VERIFY(bar->isVisible());
            QCOMPARE(find<QLabel>("ProgressStage")->text(), QStringLiteral("Loading\u2026"));
            // The operation and the count of its lines are behind.
            QVERIFY2(bar->value() >= bar->maximum() * 3 / 4 && bar->value() < bar->maximum(),
                     qPrintable(QString::number(bar->value())));
        });
    }

    // A stage that reports nothing for long still shows movement: the bar
    // moves by itself until the next report.
    void aStillStageShowsAMovingBar()
    {
        edit("Edit1")->setText(makeFile(QStringLiteral("in.txt"), "b\na\n"));
        edit("Edit2")->setText(m_folder->filePath(QStringLiteral("out.txt")));
        WorkGate gate(atStage(lineops::Stage::Sorting));
        clickAndActWhileHeld("ToolButton8", gate, [&] {
            auto* bar = find<QProgressBar>("ProgressBar");
            QTRY_VERIFY(bar->isVisible());
            QTRY_COMPARE(bar->maximum(), 0);
            QCOMPARE(find<QLabel>("ProgressStage")->text(), QStringLiteral("Sorting\u2026"));
        });
        QVERIFY(status().startsWith(QStringLiteral("Status: New file created.")));
    }

    // Closing the window while a command works cancels the work, and the
    // window closes once the command has ended: nothing is written.
    void closingDuringARunCancelsAndCloses_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<int>("stage");
        QTest::newRow("Deduplicate, sorting") << QByteArray("ToolButton2") << int(lineops::Stage::Sorting);
        QTest::newRow("Open File, loading") << QByteArray("ToolButton1") << int(lineops::Stage::Reading);
    }
    void closingDuringARunCancelsAndCloses()
    {
        QFETCH(QByteArray, button);
        QFETCH(int, stage);
        const QString source = makeFile(QStringLiteral("in.txt"), "b\na\nb\n");
        const QString output = m_folder->filePath(QStringLiteral("out.txt"));
        edit("Edit1")->setText(source);
        edit("Edit2")->setText(output);
        m_dialogs->choose(source);

        bool closedAtOnce = true;
        QString stageShown;
        WorkGate gate(atStage(lineops::Stage(stage)));
        QObject context;
        gate.whileHeld(&context, [&] {
            const auto open = qScopeGuard([&] { gate.release(); });
            closedAtOnce = m_form->close();
            stageShown = find<QLabel>("ProgressStage")->text();
        });
        m_form->setWorkProbe(&gate);
        click(button.constData());
        m_form->setWorkProbe(nullptr);

        QVERIFY(!closedAtOnce);
        QCOMPARE(stageShown, QStringLiteral("Cancelling\u2026"));
        QVERIFY(!m_form->isVisible());
        QVERIFY(!QFile::exists(output));
        QCOMPARE(m_boxes->boxes.size(), std::size_t(0));
    }

    // Cancel while a line operation sorts: no file is written or left behind,
    // no error is shown, and the window is as it was, save that Count Dupes
    // has already emptied the pane.
    void cancelLeavesEveryFileAsItWas_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<bool>("ontoSource");
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Deduplicate") << QByteArray("ToolButton2") << false << false;
        QTest::newRow("Sort Only") << QByteArray("ToolButton8") << false << false;
        QTest::newRow("Count Dupes") << QByteArray("ToolButton9") << false << false;
        QTest::newRow("Deduplicate onto its source") << QByteArray("ToolButton2") << true << false;
        QTest::newRow("Sort Only, Escape") << QByteArray("ToolButton8") << false << true;
    }
    void cancelLeavesEveryFileAsItWas()
    {
        QFETCH(QByteArray, button);
        QFETCH(bool, ontoSource);
        QFETCH(bool, byEscape);
        const QByteArray sourceBytes("b\na\nb\n");
        const QString source = makeFile(QStringLiteral("in.txt"), sourceBytes);
        m_dialogs->choose(source);
        click("ToolButton1");
        QCOMPARE(pane()->lineCount(), 3);
        // An earlier run's outcome is no longer the status once this one is cancelled.
        edit("Edit2")->setText(m_folder->filePath(QStringLiteral("earlier.txt")));
        click(button.constData());
        QVERIFY(status().startsWith(QStringLiteral("Status: New file created.")));
        m_dialogs->choose(source);
        click("ToolButton1");
        const QString output = ontoSource ? source : makeFile(QStringLiteral("out.txt"), "former output\n");
        edit("Edit2")->setText(output);
        const QString savedCount = edit("Edit4")->text();
        edit("Edit1")->setFocus();
        const QStringList filesBefore = filesInFolder();

        WorkGate gate(atStage(lineops::Stage::Sorting));
        clickAndActWhileHeld(button.constData(), gate, [&] { cancelOnceThePanelShows(byEscape); });

        QCOMPARE(m_boxes->boxes.size(), std::size_t(0));
        QCOMPARE(readAll(source), sourceBytes);
        if (!ontoSource)
            QCOMPARE(readAll(output), QByteArray("former output\n"));
        QCOMPARE(filesInFolder(), filesBefore);
        QCOMPARE(status(), QStringLiteral("Status: Cancelled, the output is unchanged."));
        QCOMPARE(edit("Edit4")->text(), savedCount);
        QCOMPARE(pane()->lineCount(), button == "ToolButton9" ? 0 : 3);
        QVERIFY(!progressPanel()->isVisible());
        // The next command runs as usual.
        click(button.constData());
        QCOMPARE(m_boxes->boxes.size(), std::size_t(0));
        QVERIFY(status().startsWith(QStringLiteral("Status: New file created.")));
    }

    // Open File cancelled while the chosen file loads: the names, the pane
    // and the source count are all the former file's again.
    void cancelledOpenKeepsThePane()
    {
        const QString first = makeFile(QStringLiteral("first.txt"), "1\n2\n");
        m_dialogs->choose(first);
        click("ToolButton1");
        QCOMPARE(edit("Edit3")->text(), QStringLiteral("2"));
        const QString second = makeFile(QStringLiteral("second.txt"), "x\ny\nz\n");
        m_dialogs->choose(second);

        WorkGate gate(atStage(lineops::Stage::Reading));
        clickAndActWhileHeld("ToolButton1", gate, [&] {
            QTRY_VERIFY(progressPanel()->isVisible());
            QCOMPARE(find<QLabel>("ProgressStage")->text(), QStringLiteral("Loading\u2026"));
            // Until the load ends the pane shows what it had.
            QCOMPARE(pane()->lineCount(), 2);
            cancelOnceThePanelShows(false);
        });

        QCOMPARE(m_boxes->boxes.size(), std::size_t(0));
        QCOMPARE(edit("Edit1")->text(), first);
        QCOMPARE(edit("Edit2")->text(), m_folder->filePath(QStringLiteral("first_new.txt")));
        QCOMPARE(pane()->lineCount(), 2);
        QCOMPARE(edit("Edit3")->text(), QStringLiteral("2"));
        QCOMPARE(status(), QStringLiteral("Status:"));
    }

    // Cancel while a command shows its output: the file is written, and the
    // status line says so and that it is not shown; the pane and the saved
    // count are as they were before the command (Count Dupes has emptied the
    // pane at its start).
    void cancelledLoadOfTheOutputIsReported_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("Deduplicate") << QByteArray("ToolButton2") << QByteArray("a\r\nb\r\n");
        QTest::newRow("Sort Only") << QByteArray("ToolButton8") << QByteArray("a\r\nb\r\nb\r\n");
        QTest::newRow("Count Dupes") << QByteArray("ToolButton9") << QByteArray("a: 1\r\nb: 2\r\n");
    }
    void cancelledLoadOfTheOutputIsReported()
    {
        QFETCH(QByteArray, button);
        QFETCH(QByteArray, written);
        const QString output = m_folder->filePath(QStringLiteral("out.txt"));
        m_dialogs->choose(makeFile(QStringLiteral("in.txt"), "b\na\nb\n"));
        click("ToolButton1");
        edit("Edit2")->setText(output);

        WorkGate gate(atLoadAfterWriting());
        clickAndActWhileHeld(button.constData(), gate, [&] {
            QVERIFY(status().startsWith(QStringLiteral("Status: New file created.")));
            cancelOnceThePanelShows(false);
        });

        QCOMPARE(m_boxes->boxes.size(), std::size_t(0));
        QCOMPARE(readAll(output), written);
        QCOMPARE(status(), QStringLiteral("Status: New file created. It is not shown: loading it was cancelled."));
        QCOMPARE(pane()->lineCount(), button == "ToolButton9" ? 0 : 3);
        QCOMPARE(edit("Edit3")->text(), QStringLiteral("3"));
        // The count is the output's, counted before it was to be shown.
        QCOMPARE(edit("Edit4")->text(), QString::number(QByteArray(written).count('\n')));
    }

    // After a run has left its longer status text, the next command's
    // progress panel still keeps clear of the web link, and no status text
    // shows through it.
    void progressPanelNeverCoversTheLink()
    {
        const QString source = makeFile(QStringLiteral("in.txt"), "b\na\n");
        edit("Edit1")->setText(source);
        edit("Edit2")->setText(m_folder->filePath(QStringLiteral("out.txt")));
        click("ToolButton2");
        QVERIFY(status().startsWith(QStringLiteral("Status: New file created.")));

        WorkGate gate(atStage(lineops::Stage::Sorting));
        clickAndActWhileHeld("ToolButton8", gate, [&] {
            QTRY_VERIFY(progressPanel()->isVisible());
            auto* link = find<QLabel>("Label2");
            auto* statusLine = find<QLabel>("Label4");
            QVERIFY(progressPanel()->geometry().right() < link->x());
            QVERIFY(!statusLine->isVisible() || statusLine->geometry().right() < progressPanel()->x());
            QVERIFY(find<QWidget>("CancelButton")->geometry().right() <= progressPanel()->width());
            QVERIFY(find<QWidget>("ProgressBar")->width() > 0);
        });
        QVERIFY(find<QLabel>("Label4")->isVisible());
        QVERIFY(status().startsWith(QStringLiteral("Status: New file created.")));
    }
};

QTEST_MAIN(LongOperationTest)
#include "longoperationtest.moc"
