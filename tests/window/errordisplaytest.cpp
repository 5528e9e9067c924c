// SPDX-License-Identifier: GPL-3.0-or-later
// The error display: the full-stop rule, the caption, and the guard that
// keeps every error of a command out of Qt's event dispatch.
#include "testsupport.h"

#include <window/busycursor.h>

#include <lineops/errors.h>

#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QtTest>

#include <stdexcept>

class ErrorDisplayTest : public QObject {
    Q_OBJECT
private slots:
    // A name far wider than the screen, with or without folders, wraps inside
    // the box: the box stays narrower than the screen and no line of the
    // label runs past the label's edge.
    void longNamesWrapInsideTheBox_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("one long name") << QStringLiteral("/tmp/") + QString(253, QLatin1Char('a'));
        QTest::newRow("many folders") << QStringLiteral("/data/folder").repeated(30) + QStringLiteral("/x.txt");
        QTest::newRow("wide letters") << QStringLiteral("/tmp/") + QString(120, QChar(0x65E5));
    }
    void longNamesWrapInsideTheBox()
    {
        QFETCH(QString, name);
        const QString text = QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(name);
        const std::unique_ptr<QMessageBox> box =
            ui::QtMessageBoxes::criticalBox(nullptr, QStringLiteral("Brimsel"), text);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        const QRect screen = box->screen()->availableGeometry();
        QVERIFY2(box->width() < screen.width(), qPrintable(QString::number(box->width())));
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        QVERIFY(box->rect().contains(label->geometry()));
        const QRect drawn =
            label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 100000), Qt::TextWordWrap, label->text());
        QVERIFY2(drawn.width() <= label->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(drawn.width()).arg(label->width())));
        QVERIFY(drawn.height() <= label->height());
        // What shows is the text itself, with nothing but invisible break chances added.
        QCOMPARE(label->text().remove(QChar(0x200B)), text);
    }

    void fullStopRule_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("letter") << QByteArray("File not found") << QByteArray("File not found.");
        QTest::newRow("digit") << QByteArray("I/O error 103") << QByteArray("I/O error 103.");
        QTest::newRow("closing bracket") << QByteArray("List index out of bounds (5)")
                                         << QByteArray("List index out of bounds (5)");
        QTest::newRow("full stop") << QByteArray("Done.") << QByteArray("Done.");
        QTest::newRow("question mark") << QByteArray("Why?") << QByteArray("Why?.");
        QTest::newRow("exclamation mark") << QByteArray("Stop!") << QByteArray("Stop!");
        QTest::newRow("colon") << QByteArray("Reason:") << QByteArray("Reason:.");
        QTest::newRow("slash") << QByteArray("/tmp/") << QByteArray("/tmp/.");
        QTest::newRow("space") << QByteArray("trailing ") << QByteArray("trailing ");
        QTest::newRow("quotation mark") << QByteArray("Cannot open file \"x\"") << QByteArray("Cannot open file \"x\"");
        QTest::newRow("hyphen") << QByteArray("a-") << QByteArray("a-");
        QTest::newRow("comma") << QByteArray("a,") << QByteArray("a,");
        QTest::newRow("non-ASCII letter") << QByteArray("Fehler \xc3\xa4") << QByteArray("Fehler \xc3\xa4.");
        QTest::newRow("empty") << QByteArray("") << QByteArray("");
    }
    void fullStopRule()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, shown);
        testsupport::RecordingBoxes boxes;
        ui::ErrorDisplay display(boxes, QStringLiteral("Brimsel"));
        display.ShowError(message.toStdString());
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].text, QString::fromUtf8(shown));
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Brimsel"));
    }

    // Every kind of error that can end a command is shown, each in its own box,
    // and the program goes on.
    void guardShowsEveryError()
    {
        testsupport::RecordingBoxes boxes;
        ui::ErrorDisplay display(boxes, QStringLiteral("Linetool"));
        bool after = false;
        display.guard([] { throw lineops::EWriteError(); });
        display.guard([] { throw std::runtime_error("Something broke"); });
        display.guard([] { throw 42; });
        display.guard([&] { after = true; });
        QVERIFY(after);
        QCOMPARE(boxes.boxes.size(), std::size_t(3));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Stream write error."));
        QCOMPARE(boxes.boxes[1].text, QStringLiteral("Something broke."));
        QCOMPARE(boxes.boxes[2].text, QStringLiteral("Unknown error."));
        for (const auto& box : boxes.boxes)
            QCOMPARE(box.caption, QStringLiteral("Linetool"));
    }

    // The busy cursor has given way to the normal one before the error shows.
    void busyCursorEndsBeforeTheErrorShows()
    {
        testsupport::RecordingBoxes boxes;
        ui::ErrorDisplay display(boxes, QStringLiteral("Brimsel"));
        display.guard([] {
            ui::BusyCursor busy;
            QVERIFY(QGuiApplication::overrideCursor());
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
            throw lineops::EOutOfMemory();
        });
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QVERIFY(!boxes.boxes[0].busyCursor);
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

QTEST_MAIN(ErrorDisplayTest)
#include "errordisplaytest.moc"
