// SPDX-License-Identifier: GPL-3.0-or-later
// The choices of the Options menu: each makes the window write what
// brimsel-cli writes with the option of that name, byte for byte, and they
// last from one run of the program to the next.
#include "windowtestbase.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QtTest>

namespace {

using testsupport::readAll;

// Case, numbers, repeats and a mark of every kind of line the options tell apart.
const QByteArray kSource("file10\nFile2\nfile2\napple\nApple\nbanana\nfile1\nbanana\nzeta\nApple\n");

} // namespace

// Every test drives a real window made by openWindow(), with its dialogs answered from a queue and
// its error boxes recorded. The command tests compare files on disk, so the window and brimsel-cli
// meet only in the bytes they write.
class OptionsTest : public testsupport::WindowTestBase {
    Q_OBJECT
private:
    // Must name the same locale as the LC_ALL that cliOutput() sets. The base class default is
    // "root", and with two different collations the sorted outputs could differ without either
    // program being at fault.
    inline static const lineops::TextSettings kEnglish{"en_US", "UTF-8"};

    // Runs brimsel-cli as a separate process that writes cli.txt in the test's temporary folder,
    // and returns that file's bytes. A failed run returns a message instead, which then shows up
    // in the caller's QCOMPARE along with the program's error output.
    QByteArray cliOutput(const QStringList& arguments)
    {
        const QString output = m_folder->filePath(QStringLiteral("cli.txt"));
        QProcess cli;
        // Starts from a copy of the inherited environment so that search paths survive. LC_ALL
        // takes precedence over LANG and the single LC_ variables, so the machine's own locale
        // does not decide the order.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
        cli.setProcessEnvironment(environment);
        // The window's CR LF, unless the row's own --eol=lf, which comes later, says otherwise.
        cli.start(QStringLiteral(BRIMSEL_CLI_PROGRAM),
                  QStringList{QStringLiteral("--eol=crlf")} + arguments + QStringList{QStringLiteral("-o"), output});
        // waitForFinished() also returns false when the program could not be started, and the exit
        // code means something only after it has finished, hence this order of the two tests.
        if (!cli.waitForFinished(30000) || cli.exitCode() != 0)
            return "brimsel-cli failed: " + cli.readAllStandardError();
        return readAll(output);
    }

private slots:
    // Qt Test calls init() and cleanup() around each data row too, so items triggered for one row
    // do not carry over to the next.
    void init() { openWindow(kEnglish); }
    void cleanup() { closeWindow(); }

    // Each row: the items chosen, the command, and brimsel-cli's words for it.
    void choicesWriteWhatTheCommandLineWrites_data()
    {
        // Values are streamed in the order of these columns and must have exactly their types,
        // hence the explicit QByteArray and QStringList. "items" holds QAction object names;
        // "lists" adds a second source and the list files to the row.
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QStringList>("cli");
        QTest::addColumn<bool>("lists");
        // The first three rows trigger nothing, so they check that the window's defaults agree
        // with the program's and that ChoicesShown stays hidden.
        QTest::newRow("Deduplicate") << QStringList() << QByteArray("ToolButton2") << QStringList{"dedupe"} << false;
        QTest::newRow("Sort Only") << QStringList() << QByteArray("ToolButton8") << QStringList{"sort"} << false;
        QTest::newRow("Count Dupes") << QStringList() << QByteArray("ToolButton9") << QStringList{"count"} << false;
        QTest::newRow("first occurrence") << QStringList{"OrderFirstOccurrence"} << QByteArray("ToolButton2")
                                          << QStringList{"dedupe", "--keep-order"} << false;
        QTest::newRow("first occurrence, counted") << QStringList{"OrderFirstOccurrence"} << QByteArray("ToolButton9")
                                                   << QStringList{"count", "--keep-order"} << false;
        QTest::newRow("most frequent first")
            << QStringList{"OrderByCount"} << QByteArray("ToolButton9") << QStringList{"count", "--by-count"} << false;
        QTest::newRow("most frequent first, reversed")
            << QStringList{"OrderByCount", "OrderReverse"} << QByteArray("ToolButton9")
            << QStringList{"count", "--by-count", "--reverse"} << false;
        QTest::newRow("reverse") << QStringList{"OrderReverse"} << QByteArray("ToolButton8")
                                 << QStringList{"sort", "--reverse"} << false;
        QTest::newRow("case-sensitive") << QStringList{"CaseSensitive"} << QByteArray("ToolButton2")
                                        << QStringList{"dedupe", "--case-sensitive"} << false;
        QTest::newRow("case-sensitive count") << QStringList{"CaseSensitive"} << QByteArray("ToolButton9")
                                              << QStringList{"count", "--case-sensitive"} << false;
        QTest::newRow("natural numbers") << QStringList{"NaturalNumbers"} << QByteArray("ToolButton8")
                                         << QStringList{"sort", "--natural"} << false;
        QTest::newRow("repeated") << QStringList{"LinesRepeated"} << QByteArray("ToolButton9")
                                  << QStringList{"count", "--repeated"} << false;
        QTest::newRow("unique") << QStringList{"LinesUnique"} << QByteArray("ToolButton2")
                                << QStringList{"dedupe", "--unique"} << false;
        // Here the program gets: --eol=crlf dedupe --eol=lf words.txt -o cli.txt, with full paths
        // for the files. The later --eol is the one in force.
        QTest::newRow("LF") << QStringList{"LineEndsLf"} << QByteArray("ToolButton2")
                            << QStringList{"dedupe", "--eol=lf"} << false;
        QTest::newRow("LF, Sort Only") << QStringList{"LineEndsLf"} << QByteArray("ToolButton8")
                                       << QStringList{"sort", "--eol=lf"} << false;
        QTest::newRow("lists") << QStringList() << QByteArray("ToolButton2") << QStringList{"dedupe"} << true;
        QTest::newRow("lists, counted") << QStringList() << QByteArray("ToolButton9") << QStringList{"count"} << true;
    }
    void choicesWriteWhatTheCommandLineWrites()
    {
        QFETCH(QStringList, items);
        QFETCH(QByteArray, button);
        QFETCH(QStringList, cli);
        QFETCH(bool, lists);
        const QString source = makeFile(QStringLiteral("words.txt"), kSource);
        // Has no final line break, and its Zeta and BANANA differ only in case from lines of the
        // first source, so joining the sources and matching across them are both exercised.
        const QString more = makeFile(QStringLiteral("more.txt"), "Zeta\nfile3\nBANANA");
        const QString output = m_folder->filePath(QStringLiteral("window.txt"));
        // Triggered in list order. QAction::trigger() does nothing on a disabled action, so an
        // item must be enabled when its turn comes: OrderReverse follows OrderByCount, under which
        // it can be chosen.
        for (const QString& item : items)
            find<QAction>(item.toLatin1().constData())->trigger();
        QStringList sources{source};
        if (lists) {
            // Several sources, a list whose lines go and two whose lines stay.
            const QString removed = makeFile(QStringLiteral("removed.txt"), "apple\n");
            // The two kept lists differ: file2 stands in this one alone. apple stands in both and
            // in the removed list as well, so the two kinds of list pull against each other on it.
            const QString kept = makeFile(QStringLiteral("kept.txt"), "apple\nbanana\nfile2\nzeta\n");
            const QString alsoKept = makeFile(QStringLiteral("also.txt"), "BANANA\nAPPLE\nzeta\n");
            // The answer has to be queued before the trigger, because an empty queue counts as
            // Cancel. The inner braces hold the name, the filter and all the files chosen;
            // ScriptedDialogs::choose() leaves the last of these empty.
            m_dialogs->answers.push_back({true, {removed, {}, {removed}}});
            find<QAction>("RemoveListed")->trigger();
            m_dialogs->answers.push_back({true, {kept, {}, {kept, alsoKept}}});
            find<QAction>("KeepListed")->trigger();
            cli << QStringLiteral("--subtract") << removed << QStringLiteral("--common") << kept
                << QStringLiteral("--common") << alsoKept;
            sources << more;
        }
        m_dialogs->answers.push_back({true, {sources.front(), {}, sources}});
        click("ToolButton1");
        edit("Edit2")->setText(output);
        click(button.constData());
        // Error boxes are recorded, not shown, so without this check a refused command would
        // surface only as a puzzling difference in bytes.
        QCOMPARE(m_boxes->boxes.size(), std::size_t(0));
        // The output is read straight after the click, so the command must have finished by the
        // time click() returns.
        QCOMPARE(readAll(output), cliOutput(cli + sources));
        // A choice that is not the default is named beside the switches.
        QCOMPARE(find<QLabel>("ChoicesShown")->isVisibleTo(m_form.get()), !items.isEmpty() || lists);
    }

    // The choices are reachable from the keyboard alone: Alt+P, then the
    // item's access key.
    void choicesAreMadeFromTheKeyboard()
    {
        // Keyboard shortcuts reach only an active window, so the key presses wait for activation.
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QTest::keyClick(m_form.get(), Qt::Key_P, Qt::AltModifier);
        QTRY_VERIFY(find<QMenu>("Options1")->isVisible());
        // An open menu takes the keyboard, so the access key goes to the popup and not to the
        // form.
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_F);
        QTRY_COMPARE(m_form->choices().order, lineops::LineOrder::FirstOccurrence);
        // The first menu must be gone before Alt+P is sent again; otherwise the second round could
        // find the old popup still open.
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTest::keyClick(m_form.get(), Qt::Key_P, Qt::AltModifier);
        QTRY_VERIFY(find<QMenu>("Options1")->isVisible());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_X);
        QTRY_COMPARE(m_form->choices().lineBreak, lineops::LineBreak::Lf);
    }

    // An order a command does not have is refused before anything is written.
    void choicesACommandDoesNotHaveAreRefused()
    {
        const QString source = makeFile(QStringLiteral("words.txt"), kSource);
        const QString output = m_folder->filePath(QStringLiteral("out.txt"));
        edit("Edit1")->setText(source);
        edit("Edit2")->setText(output);
        // Three refusals follow, each from a different setting, and the boxes are checked together
        // at the end in the order of the clicks.
        find<QAction>("OrderFirstOccurrence")->trigger();
        QVERIFY(!find<QAction>("OrderReverse")->isEnabled());
        click("ToolButton8");
        find<QAction>("OrderByCount")->trigger();
        click("ToolButton2");
        // Puts the order back first, so that the third refusal comes from LinesUnique and not from
        // the order by count still being set.
        find<QAction>("OrderAlphabetical")->trigger();
        find<QAction>("LinesUnique")->trigger();
        click("ToolButton8");
        // QCOMPARE leaves the function on a mismatch, so the indexing below is reached only with
        // exactly three boxes.
        QCOMPARE(m_boxes->boxes.size(), std::size_t(3));
        QVERIFY2(m_boxes->boxes[0].text.startsWith(QStringLiteral("Sort Only has no order of first occurrence")),
                 qPrintable(m_boxes->boxes[0].text));
        QVERIFY(m_boxes->boxes[1].text.startsWith(QStringLiteral("Deduplicate has no order by count")));
        QVERIFY(m_boxes->boxes[2].text.startsWith(QStringLiteral("Sort Only keeps every line")));
        QVERIFY(!QFile::exists(output));
    }

    void choicesLastFromOneRunToTheNext()
    {
        // A folder apart from m_folder, which openWindow() replaces halfway through this test.
        // setPath() affects only QSettings objects made afterwards, so it comes before
        // userSettings().
        const QTemporaryDir config;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        m_form->rememberIn(ui::MainWindow::userSettings());
        QCOMPARE(m_form->choices(), ui::Choices{});
        QVERIFY(!find<QLabel>("ChoicesShown")->isVisibleTo(m_form.get()));
        // Each item moves a choice away from its default, so one that was not remembered would
        // make the later comparison with chosen fail.
        for (const char* item :
             {"OrderByCount", "OrderReverse", "CaseSensitive", "NaturalNumbers", "LinesRepeated", "LineEndsLf"})
            find<QAction>(item)->trigger();
        const QString list = makeFile(QStringLiteral("stop.txt"), "the\n");
        m_dialogs->answers.push_back({true, {list, {}, {list}}});
        find<QAction>("RemoveListed")->trigger();
        // A copy, since closeWindow() destroys the form it came from.
        const ui::Choices chosen = m_form->choices();
        QVERIFY(m_form->close());

        closeWindow();
        // Replacing m_folder deletes the former folder and stop.txt with it, yet the choices read
        // back must still equal chosen.
        openWindow(kEnglish);
        m_form->rememberIn(ui::MainWindow::userSettings());
        QCOMPARE(m_form->choices(), chosen);
        // Equal choices alone would not show that the new window's menu marks were brought into
        // line with them.
        QVERIFY(find<QAction>("OrderByCount")->isChecked() && find<QAction>("LineEndsLf")->isChecked());
        QVERIFY(find<QLabel>("ChoicesShown")->isVisibleTo(m_form.get()));
        QVERIFY(find<QLabel>("ChoicesShown")->property("fullText").toString().contains(QStringLiteral("reversed")));
        find<QAction>("OptionDefaults")->trigger();
        QCOMPARE(m_form->choices(), ui::Choices{});
        QVERIFY(!find<QLabel>("ChoicesShown")->isVisibleTo(m_form.get()));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(OptionsTest)
#include "optionstest.moc"
