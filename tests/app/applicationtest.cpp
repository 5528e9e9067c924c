// SPDX-License-Identifier: GPL-3.0-or-later
// The application frame: the title derived from the program file, the
// start-up report, and the run from start-up to the closed main window.
#include "../window/testsupport.h"

#include <app/application.h>
#include <app/commandline.h>
#include <window/aboutbox.h>
#include <window/mainwindow.h>

#include <lineops/errors.h>

#include <QtTest>

#include <stdexcept>

// Checks the plain text functions first, then runs app::runGuarded with real windows. Qt Test
// calls each private slot on its own, and a slot with a _data partner once for each row that
// partner adds. The slots share no state: the window tests build their own boxes, dialogs and
// error display, hand them to the program's windows, and afterwards read from the recorded boxes
// what a user would have been told. runGuarded gets two callables, one that makes the windows and
// one that runs the event loop, and its result is the program's exit code.
class ApplicationTest : public QObject {
    Q_OBJECT
private slots:
    void titleFromTheProgramFile_data()
    {
        // The names and types given here must match the QFETCH lines of the test function. They
        // are looked up at run time, so the compiler finds no mismatch.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("installed") << QStringLiteral("/usr/bin/brimsel") << QStringLiteral("Brimsel");
        // The extension goes, the first letter is upper case and the rest lower: "LINETOOL.EXE"
        // gives "LINETOOL", then "Linetool".
        QTest::newRow("upper case with extension") << QStringLiteral("/opt/LINETOOL.EXE") << QStringLiteral("Linetool");
        QTest::newRow("cut at the first full stop") << QStringLiteral("Line.Tool.exe") << QStringLiteral("Line");
        // The folder must be taken off before the cut at the full stop; the other way round,
        // "/home/u/my" would be left and the title would be "My".
        QTest::newRow("full stop in a folder")
            << QStringLiteral("/home/u/my.tools/brimsel") << QStringLiteral("Brimsel");
        QTest::newRow("renamed") << QStringLiteral("./sortDEDUP") << QStringLiteral("Sortdedup");
        // Both directions of the case change are needed beyond ASCII: the small accented letter is
        // raised while "TOILE" is lowered.
        QTest::newRow("non-ASCII") << QStringLiteral("/bin/\u00e9TOILE") << QStringLiteral("\u00c9toile");
        // The cut at the first full stop leaves nothing of ".hidden", so the fixed name is
        // expected instead of an empty title.
        QTest::newRow("only an extension falls back") << QStringLiteral("/bin/.hidden") << QStringLiteral("Brimsel");
    }
    void titleFromTheProgramFile()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(app::applicationTitleFromPath(path), title);
    }

    // The names a desktop or a shell starts the program with, made absolute
    // as Open File gives them, and the options around them.
    void filesFromTheCommandLine_data()
    {
        using Action = app::CommandLine::Action;
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("output");
        const QString program = QStringLiteral("/usr/bin/brimsel");
        // Puts the program's path in front, as a real argument list has it, so the rows below give
        // only what follows it. Rows that open no window expect both file names empty.
        const auto row = [&](const char* name, QStringList names, Action action, const char* source,
                             const char* output) {
            QTest::newRow(name) << (QStringList{program} + names) << action << QString::fromUtf8(source)
                                << QString::fromUtf8(output);
        };
        row("none", {}, Action::OpenWindow, "", "");
        row("absolute source", {QStringLiteral("/data/a.txt")}, Action::OpenWindow, "/data/a.txt", "");
        // Relative names are resolved against "/home/u", the folder the test passes in, and "..",
        // too, is worked out: "../b.txt" becomes "/home/b.txt".
        row("relative source and output", {QStringLiteral("a.txt"), QStringLiteral("../b.txt")}, Action::OpenWindow,
            "/home/u/a.txt", "/home/b.txt");
        row("file address", {QStringLiteral("file:///data/my%20list.txt")}, Action::OpenWindow, "/data/my list.txt",
            "");
        row("after --", {QStringLiteral("--"), QStringLiteral("-x.txt")}, Action::OpenWindow, "/home/u/-x.txt", "");
        row("an option's name after --", {QStringLiteral("--"), QStringLiteral("--help")}, Action::OpenWindow,
            "/home/u/--help", "");
        // Only the first "--" ends the options; the second is a file name like any other.
        row("-- as a name", {QStringLiteral("--"), QStringLiteral("--"), QStringLiteral("b")}, Action::OpenWindow,
            "/home/u/--", "/home/u/b");
        // "-style" takes the next argument as its value. Were "fusion" counted as a name, it would
        // become the source and "a.txt" the output.
        row("Qt's options pass", {QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("a.txt")},
            Action::OpenWindow, "/home/u/a.txt", "");
        // A request for help wins even after a file name, and the name is not passed on.
        row("--help", {QStringLiteral("a.txt"), QStringLiteral("--help")}, Action::ShowHelp, "", "");
        row("-h", {QStringLiteral("-h")}, Action::ShowHelp, "", "");
        row("--version", {QStringLiteral("--version")}, Action::ShowVersion, "", "");
        row("unknown option", {QStringLiteral("--sort")}, Action::UsageError, "", "");
        row("unknown short option", {QStringLiteral("-x"), QStringLiteral("a.txt")}, Action::UsageError, "", "");
        row("missing value", {QStringLiteral("a.txt"), QStringLiteral("-style")}, Action::UsageError, "", "");
        // "localhost", in either case, means this machine, so the address is reduced to its path.
        row("file address on localhost",
            {QStringLiteral("file://localhost/tmp/x.txt"), QStringLiteral("file://LOCALHOST/tmp/y.txt")},
            Action::OpenWindow, "/tmp/x.txt", "/tmp/y.txt");
        // There is room for a source and an output only, so a third name is an error and not
        // silently dropped.
        row("three names", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, Action::UsageError, "", "");
        // Dropping the host would open a local file that merely has the same path, so the address
        // is refused.
        row("file address of another machine", {QStringLiteral("file://otherhost/tmp/x.txt")}, Action::UsageError, "",
            "");
    }
    void filesFromTheCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(app::CommandLine::Action, action);
        QFETCH(QString, source);
        QFETCH(QString, output);
        const app::CommandLine line = app::parseCommandLine(arguments, QStringLiteral("/home/u"));
        QCOMPARE(line.action, action);
        QCOMPARE(line.files.source, source);
        QCOMPARE(line.files.output, output);
        // The text is checked only for usage errors: the program's name in front, and the hint
        // with its line feed at the end.
        if (action == app::CommandLine::Action::UsageError)
            QVERIFY2(line.text.startsWith(QLatin1String("brimsel: ")) &&
                         line.text.endsWith(QLatin1String("Try 'brimsel --help' for more information.\n")),
                     qPrintable(line.text));
    }

    // A name in a usage error cannot drive the terminal the error goes to.
    void usageErrorsEscapeControlCharacters()
    {
        // Holds an escape character and a line feed. It is passed as the third name below, which
        // makes the command line a usage error whose message quotes it.
        const QString name = QStringLiteral("c\x1b[31mRED\nfake line");
        const app::CommandLine line =
            app::parseCommandLine({QStringLiteral("/usr/bin/brimsel"), QStringLiteral("a"), QStringLiteral("b"), name},
                                  QStringLiteral("/home/u"));
        QCOMPARE(line.action, app::CommandLine::Action::UsageError);
        QVERIFY2(!line.text.contains(QChar(0x1b)), qPrintable(line.text));
        // The escape character is expected in the shell's $'...' form as an octal number: 0x1b is
        // 27, or 033.
        QVERIFY2(line.text.contains(QStringLiteral("$'\\033'")), qPrintable(line.text));
        // One line feed ends the hint and one comes before it. A raw one from the name would make
        // three.
        QCOMPARE(line.text.count(QLatin1Char('\n')), 2);
    }

    // A full stop is added to a message that does not end in one, after a bracket as well as a
    // letter. An empty message gets none and leaves an empty line.
    void startUpReport_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("letter") << QStringLiteral("Out of memory")
                                << QStringLiteral("Exception EOutOfMemory in module brimsel.\nOut of memory.\n");
        QTest::newRow("full stop") << QStringLiteral("Done.")
                                   << QStringLiteral("Exception EOutOfMemory in module brimsel.\nDone.\n");
        QTest::newRow("bracket") << QStringLiteral("(x)")
                                 << QStringLiteral("Exception EOutOfMemory in module brimsel.\n(x).\n");
        QTest::newRow("empty") << QString() << QStringLiteral("Exception EOutOfMemory in module brimsel.\n\n");
    }
    void startUpReport()
    {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(
            app::applicationErrorText(app::errorKindName(lineops::EOutOfMemory()), QStringLiteral("brimsel"), message),
            text);
    }

    // An error while the windows are made is reported in its own box and
    // ends the program with code 1; the loop never runs.
    void errorDuringStartUpEndsWithCodeOne()
    {
        testsupport::RecordingBoxes boxes;
        testsupport::ScriptedDialogs dialogs;
        ui::ErrorDisplay errors(boxes, QStringLiteral("Brimsel"));
        bool looped = false;
        // The first callable throws, so runGuarded must show the box, skip the second callable and
        // return 1.
        const int code = app::runGuarded(
            boxes, QStringLiteral("brimsel"),
            [&] {
                // The unknown character set is what makes the constructor fail; with "UTF-8" the
                // same call succeeds in the test below.
                app::ProgramWindows windows(lineops::TextSettings{"root", "NO-SUCH-CHARSET"}, errors, dialogs);
            },
            [&] {
                looped = true;
                return 0;
            });
        QCOMPARE(code, 1);
        QVERIFY(!looped);
        // Exactly one box, so the error is not reported twice. A failed QCOMPARE leaves the
        // function, so the element read next exists.
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Application Error"));
        // Only the beginning and the end are compared; the reason between them is left open.
        QVERIFY2(boxes.boxes[0].text.startsWith(QStringLiteral("Exception Error in module brimsel.\n")),
                 qPrintable(boxes.boxes[0].text));
        QVERIFY(boxes.boxes[0].text.endsWith(QStringLiteral(".\n")));
    }

    // Closing the main window, by Exit or its close box, ends the loop with 0
    // and asks nothing.
    void closingTheMainWindowEndsWithZero_data()
    {
        QTest::addColumn<bool>("byExit");
        QTest::newRow("close box") << false;
        QTest::newRow("File, Exit") << true;
    }
    void closingTheMainWindowEndsWithZero()
    {
        QFETCH(bool, byExit);
        testsupport::RecordingBoxes boxes;
        testsupport::ScriptedDialogs dialogs;
        ui::ErrorDisplay errors(boxes, QStringLiteral("Brimsel"));
        // Made in the first callable and used in the second, so it has to live outside both. Being
        // declared last of the objects here that need destroying, it goes before the ones it was
        // given.
        std::unique_ptr<app::ProgramWindows> windows;
        const int code = app::runGuarded(
            boxes, QStringLiteral("brimsel"),
            [&] {
                windows =
                    std::make_unique<app::ProgramWindows>(lineops::TextSettings{"root", "UTF-8"}, errors, dialogs);
                windows->mainWindow().show();
            },
            [&] {
                // A timer of zero fires once the event loop runs. Closing the window before exec()
                // would come too early to end a loop that has not started.
                QTimer::singleShot(0, &windows->mainWindow(), [&] {
                    // The About box is made together with the main window but must stay hidden at
                    // start-up.
                    QVERIFY(!windows->aboutBox().isVisible());
                    if (byExit)
                        windows->mainWindow().findChild<QAction*>(QStringLiteral("Exit1"))->trigger();
                    else
                        windows->mainWindow().close();
                });
                // The loop's own exit code has to come back through runGuarded unchanged.
                return QApplication::exec();
            });
        QCOMPARE(code, 0);
        // Neither an error nor a question before closing may have been shown.
        QVERIFY(boxes.boxes.empty());
    }
};

// Supplies a main() that creates the application object before the slots run, which the windows
// need.
QTEST_MAIN(ApplicationTest)
#include "applicationtest.moc"
