// SPDX-License-Identifier: GPL-3.0-or-later
// What the window shows describes the files it names: the pane, both line
// counts and the status line agree with the names after every command, and
// no file is replaced without the user knowing.
#include "windowtestbase.h"

#include <QAction>
#include <QCheckBox>
#include <QScreen>
#include <QSettings>
#include <QtTest>

namespace {

using testsupport::readAll;

// "pear\nApple\napple\n", gzip-compressed.
const QByteArray kGzipped("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff\x2b\x48\x4d\x2c\xe2\x72\x2c\x28\xc8\x49\xe5\x4a"
                          "\x04\x93\x00\x5b\x97\x8e\xe9\x11\x00\x00\x00",
                          33);

} // namespace

class ConsistencyTest : public testsupport::WindowTestBase {
    Q_OBJECT
private slots:
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    // The pane shows the text the operations read; the output, plain text,
    // is named without the compression suffix.
    void aCompressedSourceIsShownDecompressed()
    {
        const QString source = makeFile(QStringLiteral("words.txt.gz"), kGzipped);
        m_dialogs->choose(source);
        click("ToolButton1");
        QVERIFY2(m_boxes->boxes.empty(), qPrintable(m_boxes->boxes.empty() ? QString() : m_boxes->boxes[0].text));
        pane()->selectAll();
        QCOMPARE(pane()->selectedText(), QStringLiteral("pear\nApple\napple\n"));
        QCOMPARE(edit("Edit3")->text(), QStringLiteral("3"));
        QCOMPARE(edit("Edit2")->text(), m_folder->filePath(QStringLiteral("words_new.txt")));
        click("ToolButton2");
        QCOMPARE(readAll(m_folder->filePath(QStringLiteral("words_new.txt"))), QByteArray("Apple\r\npear\r\n"));
        QCOMPARE(edit("Edit4")->text(), QStringLiteral("2"));
    }

    // A line wider than the pane is one line, whatever the width.
    void linesCountLinesNotRows()
    {
        const QString source = makeFile(QStringLiteral("long.txt"), QByteArray(3000, 'x') + "\nshort\n");
        m_dialogs->choose(source);
        click("ToolButton1");
        QVERIFY(pane()->lineCount() > 2);
        QCOMPARE(edit("Edit3")->text(), QStringLiteral("2"));
        click("ToolButton2");
        QCOMPARE(edit("Edit4")->text(), QStringLiteral("2"));
    }

    // A run whose output is its source asks once; no leaves everything as it
    // was, yes replaces it and both counts then describe the new content.
    void replacingTheSourceAsksFirst()
    {
        const QString source = makeFile(QStringLiteral("list.txt"), "b\na\nb\n");
        m_dialogs->choose(source);
        click("ToolButton1");
        edit("Edit2")->setText(source);
        m_boxes->answers.push_back(false);
        click("ToolButton2");
        QCOMPARE(m_boxes->questions.size(), std::size_t(1));
        QCOMPARE(m_boxes->questions[0],
                 QStringLiteral("Replace the source file \u201C%1\u201D with the output?").arg(source));
        QCOMPARE(readAll(source), QByteArray("b\na\nb\n"));
        QCOMPARE(status(), QStringLiteral("Status:"));
        m_boxes->answers.push_back(true);
        click("ToolButton2");
        QCOMPARE(m_boxes->questions.size(), std::size_t(2));
        QCOMPARE(readAll(source), QByteArray("a\r\nb\r\n"));
        QCOMPARE(edit("Edit3")->text(), QStringLiteral("2"));
        QCOMPARE(edit("Edit4")->text(), QStringLiteral("2"));
        QCOMPARE(pane()->textLineCount(), 2);
        // Another name of the same file is the same file.
        edit("Edit2")->setText(m_folder->path() + QStringLiteral("/./list.txt"));
        m_boxes->answers.push_back(false);
        click("ToolButton8");
        QCOMPARE(m_boxes->questions.size(), std::size_t(3));
        QCOMPARE(m_boxes->boxes.size(), std::size_t(0));
    }

    // After Open the output named is a new one: no count of the former is kept,
    // nor the former run's outcome; a failed run says so.
    void statusAndCountsFollowTheNames()
    {
        const QString first = makeFile(QStringLiteral("first.txt"), "b\na\n");
        m_dialogs->choose(first);
        click("ToolButton1");
        click("ToolButton2");
        QCOMPARE(edit("Edit4")->text(), QStringLiteral("2"));
        m_dialogs->choose(makeFile(QStringLiteral("second.txt"), "c\n"));
        click("ToolButton1");
        QCOMPARE(edit("Edit4")->text(), QString());
        QCOMPARE(status(), QStringLiteral("Status:"));
        edit("Edit1")->setText(m_folder->filePath(QStringLiteral("gone.txt")));
        click("ToolButton2");
        QCOMPARE(status(), QStringLiteral("Status: Failed, the output is unchanged."));
        QCOMPARE(m_boxes->boxes.size(), std::size_t(1));
    }

    // A full disk names the output and the system's reason.
    void aFailedWriteNamesTheFileAndTheReason_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::newRow("Deduplicate") << QByteArray("ToolButton2");
        QTest::newRow("Count Dupes") << QByteArray("ToolButton9");
    }
    void aFailedWriteNamesTheFileAndTheReason()
    {
        QFETCH(QByteArray, button);
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("needs /dev/full");
        edit("Edit1")->setText(makeFile(QStringLiteral("in.txt"), "a\n"));
        edit("Edit2")->setText(QStringLiteral("/dev/full"));
        click(button.constData());
        QCOMPARE(m_boxes->boxes.size(), std::size_t(1));
        const QString text = m_boxes->boxes[0].text;
        const QString reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
        QVERIFY2(text.endsWith(QStringLiteral(". Cannot write file \"/dev/full\". %1.").arg(reason)), qPrintable(text));
        QCOMPARE(status(), QStringLiteral("Status: Failed, the output is unchanged."));
    }

    // A remembered size and place beyond the screen's room are cut to it.
    void theWindowFitsTheScreen()
    {
        const QTemporaryDir config;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        {
            QWidget huge;
            huge.setGeometry(-500, -500, 30000, 30000);
            QSettings stored(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("brimsel"),
                             QStringLiteral("brimsel"));
            stored.setValue(QStringLiteral("window/geometry"), huge.saveGeometry());
        }
        m_form->rememberIn(ui::MainWindow::userSettings());
        const QRect room = m_form->screen()->availableGeometry();
        QTRY_VERIFY2(room.contains(m_form->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                            .arg(m_form->frameGeometry().x())
                                                                            .arg(m_form->frameGeometry().y())
                                                                            .arg(m_form->frameGeometry().width())
                                                                            .arg(m_form->frameGeometry().height())));
    }
};

QTEST_MAIN(ConsistencyTest)
#include "consistencytest.moc"
