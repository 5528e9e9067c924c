// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's commands, driven through its buttons and menu items as a
// user would, with the dialogs and error boxes answered by the test.
#include "windowtestbase.h"

#include <window/aboutbox.h>
#include <window/mainwindow.h>
#include <window/productsettings.h>

#include <lineops/collation.h>
#include <viewer/viewerpane.h>

#include <QAction>
#include <QCheckBox>
#include <QDataStream>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

using testsupport::readAll;

} // namespace

// Receives the addresses the program asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Keeps the addresses in the order they arrive, repeats included, so a test can check the
    // number of openings as well as their targets.
    QList<QUrl> opened;
public slots:
    // QDesktopServices looks this slot up by its name, given as a string in
    // linkLabelOpensTheWebAddress. Renaming it compiles without error, but the address no longer
    // arrives here.
    void open(const QUrl& url) { opened << url; }
};

// Qt Test runs each private slot as a test, with init() before it and cleanup() after it. A slot
// whose name ends in _data fills the table for the slot of the same name, which then runs once per
// row. The usual course is to set the answer of the next file dialog with choose() or cancel(),
// click a tool button by its object name, then read the boxes, the pane, the status line and the
// recorded error boxes. The answer has to be set before the click, because the dialog asks for it
// during the click.
class MainWindowTest : public testsupport::WindowTestBase {
    Q_OBJECT
private:
    // Names the source and output as the user would by typing them.
    void typeNames(const QString& source, const QString& output)
    {
        // Setting the text loads no file and leaves the pane and the source count alone:
        // deduplicateWithViewSavedOffOnlySetsTheStatus still finds the four lines of the file
        // opened earlier after calling this.
        edit("Edit1")->setText(source);
        edit("Edit2")->setText(output);
    }
    // The boxes add up over the whole test, so a test with several commands compares the total.
    // The comparisons spell out std::size_t to keep both sides of one type.
    std::size_t errorCount() const { return m_boxes->boxes.size(); }

private slots:
    // Runs again before each data row, so what one row types, switches off or opens does not reach
    // the next.
    void init() { openWindow(); }
    // Runs after a failed test too. A test that needs a window with other settings calls
    // closeWindow() and openWindow() itself, and this then closes the second window.
    void cleanup() { closeWindow(); }

    void startsEmptyWithBothSwitchesOn()
    {
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Brimsel"));
        QCOMPARE(edit("Edit1")->text(), QString());
        QCOMPARE(edit("Edit2")->text(), QString());
        // The counts start as the text 0 and not as empty boxes; newStartsAnew expects the same
        // state after the New command.
        QCOMPARE(edit("Edit3")->text(), QStringLiteral("0"));
        QCOMPARE(edit("Edit4")->text(), QStringLiteral("0"));
        QVERIFY(edit("Edit3")->isReadOnly() && edit("Edit4")->isReadOnly());
        QVERIFY(find<QCheckBox>("CheckBox1")->isChecked() && find<QCheckBox>("CheckBox2")->isChecked());
        QCOMPARE(status(), QStringLiteral("Status:"));
        QCOMPARE(pane()->lineCount(), 0);
    }

    void openFileFillsBothBoxesAndShowsTheSource()
    {
        // The extension is in capitals to show that the proposed name puts _new before the
        // extension and keeps its case: LIST.TXT gives LIST_new.TXT.
        const QString source = makeFile(QStringLiteral("LIST.TXT"), "b\r\na\r\nc\r\n");
        // Opening a file replaces whatever the save-to box held, even a name the user typed.
        edit("Edit2")->setText(QStringLiteral("typed by the user"));
        m_dialogs->choose(source, QStringLiteral("Text Files (*.TXT)"));
        click("ToolButton1");
        QCOMPARE(edit("Edit1")->text(), source);
        QCOMPARE(edit("Edit2")->text(), m_folder->filePath(QStringLiteral("LIST_new.TXT")));
        QCOMPARE(edit("Edit3")->text(), QStringLiteral("3"));
        QCOMPARE(pane()->lineCount(), 3);
        QCOMPARE(errorCount(), std::size_t(0));
    }

    // The files the program starts with: the source as Open File takes it,
    // the output proposed or named.
    void startingWithFilesIsOpeningThem_data()
    {
        // The last row turns the switch off: the pane then stays at 0 lines while the source count
        // still becomes 2.
        QTest::addColumn<bool>("withOutput");
        QTest::addColumn<bool>("viewSource");
        QTest::newRow("source") << false << true;
        QTest::newRow("source and output") << true << true;
        QTest::newRow("source, View source file off") << false << false;
    }
    void startingWithFilesIsOpeningThem()
    {
        QFETCH(bool, withOutput);
        QFETCH(bool, viewSource);
        // Set before useFiles(), which reads the switch while it takes the source.
        find<QCheckBox>("CheckBox1")->setChecked(viewSource);
        const QString source = makeFile(QStringLiteral("list.txt"), "b\na\n");
        // An empty output asks for the proposed name, so list.txt gives list_new.txt; a name that
        // is given is used as it is.
        const QString output = withOutput ? m_folder->filePath(QStringLiteral("sorted.txt")) : QString();
        m_form->useFiles(source, output);
        QCOMPARE(edit("Edit1")->text(), source);
        QCOMPARE(edit("Edit2")->text(), withOutput ? output : m_folder->filePath(QStringLiteral("list_new.txt")));
        QCOMPARE(pane()->lineCount(), viewSource ? 2 : 0);
        // Counted whether shown or not.
        QCOMPARE(edit("Edit3")->text(), QStringLiteral("2"));
        // Naming an output that does not exist yet is no error, since nothing is written here.
        QCOMPARE(errorCount(), std::size_t(0));
    }

    void startingWithAMissingFileReports()
    {
        const QString missing = m_folder->filePath(QStringLiteral("gone.txt"));
        // Called without an output, as the program does when it is given only a source. The source
        // box must stay empty after the failure, so that no later command works on a name that
        // could not be loaded.
        m_form->useFiles(missing);
        QCOMPARE(edit("Edit1")->text(), QString());
        QCOMPARE(errorCount(), std::size_t(1));
    }

    // A file dragged from the desktop: onto the save-to box it names the
    // output, anywhere else it is the source as Open File takes it. A folder
    // is refused with the message of a name that cannot be used, several
    // files on the save-to box with a message of their own, and nothing
    // changes.
    void droppedFilesNameTheSourceOrTheOutput_data()
    {
        // An empty source or output means that box stays empty, and an empty error means no box is
        // shown. The names are relative to the test's folder and are completed in the test itself.
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("error");
        const QString file = QStringLiteral("list.txt");
        const QString proposed = QStringLiteral("list_new.txt");
        QTest::newRow("on the window") << QByteArray("Form1") << QStringList{file} << file << proposed << QString();
        QTest::newRow("on the source box") << QByteArray("Edit1") << QStringList{file} << file << proposed << QString();
        // The same file that would be a source elsewhere becomes the output here, and the source
        // box stays empty.
        QTest::newRow("on the save-to box")
            << QByteArray("Edit2") << QStringList{file} << QString() << file << QString();
        // The two folder rows differ only in their target. On the window the folder is refused as
        // a source, on the save-to box as an output, hence the two messages.
        QTest::newRow("folder on the window") << QByteArray("Form1") << QStringList{QStringLiteral("folder")}
                                              << QString() << QString() << QStringLiteral("Cannot open file");
        QTest::newRow("folder on the save-to box") << QByteArray("Edit2") << QStringList{QStringLiteral("folder")}
                                                   << QString() << QString() << QStringLiteral("Cannot create file");
        // The second name is not created on disk. The drop is refused for the number of names,
        // before it matters whether they exist.
        QTest::newRow("two files on the save-to box") << QByteArray("Edit2") << QStringList{file, proposed} << QString()
                                                      << QString() << QStringLiteral("Only one file can be the output");
    }
    void droppedFilesNameTheSourceOrTheOutput()
    {
        QFETCH(QByteArray, target);
        QFETCH(QStringList, names);
        QFETCH(QString, source);
        QFETCH(QString, output);
        QFETCH(QString, error);
        makeFile(QStringLiteral("list.txt"), "b\na\n");
        // Made in each row, also in those that do not drop it, so the folder's content is the same
        // throughout.
        QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("folder")));
        QList<QUrl> urls;
        for (const QString& name : names)
            urls << QUrl::fromLocalFile(m_folder->filePath(name));
        // Leaves an empty name empty. Completed like the others it would become the folder's own
        // path, and the rows that expect an empty box would fail.
        const auto inFolder = [this](const QString& name) { return name.isEmpty() ? name : m_folder->filePath(name); };

        // The window is no line edit and so is taken directly; the cast gives both branches of the
        // conditional one type.
        QWidget* widget = target == "Form1" ? static_cast<QWidget*>(m_form.get()) : edit(target.constData());
        // The events below hold only a pointer to this object, so it has to outlive both of them.
        QMimeData data;
        data.setUrls(urls);
        const QPointF at = QRectF(widget->rect()).center();
        // The enter event comes first, as in a real drag, and offers both copy and move.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // sendEvent() returns after the event has been handled, so whether it was accepted can be
        // read at once, without waiting.
        QCoreApplication::sendEvent(widget, &enter);
        // Holds for the refused rows too: a folder or two files are accepted as a drag, and the
        // refusal comes as a message after the drop.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &drop);
        QVERIFY(drop.isAccepted());

        QCOMPARE(edit("Edit1")->text(), inFolder(source));
        QCOMPARE(edit("Edit2")->text(), inFolder(output));
        // list.txt has two lines. The pane fills only when the drop named a source; naming an
        // output shows nothing.
        QCOMPARE(pane()->lineCount(), source.isEmpty() ? 0 : 2);
        if (error.isEmpty()) {
            QCOMPARE(errorCount(), std::size_t(0));
        } else {
            // Has to precede the next line: a failing QCOMPARE returns from the test, so boxes[0]
            // is not read from an empty list.
            QCOMPARE(errorCount(), std::size_t(1));
            // Only the beginning is compared, and the whole text is printed if it does not match.
            QVERIFY2(m_boxes->boxes[0].text.startsWith(error), qPrintable(m_boxes->boxes[0].text));
        }
    }

    // The File menu offers the sources opened last, the latest first, and
    // one of them opens again as Open File would open it.
    void recentFilesOpenAgain()
    {
        // With no file opened yet the submenu is disabled; clearing the list at the end of this
        // test brings that state back.
        auto* recent = find<QMenu>("Recent1");
        QVERIFY(!recent->isEnabled());
        const QString first = makeFile(QStringLiteral("first.txt"), "1\n");
        const QString second = makeFile(QStringLiteral("second.txt"), "1\n2\n");
        // The first file is opened twice. The second time it moves to the front instead of being
        // added again, so three openings leave two entries, first.txt before second.txt.
        for (const QString& name : {first, second, first}) {
            m_dialogs->choose(name);
            click("ToolButton1");
        }
        QVERIFY(recent->isEnabled());
        // A snapshot of the entries as they are now. After an entry is triggered the order has
        // changed, so the test asks the menu again instead of reading this list.
        QList<QAction*> entries = recent->actions();
        QCOMPARE(entries.size(), 4); // two files, a separator, Clear the List
        // The digit is the rank in the list and, by the ampersand, the access key as well; the
        // text shows the file name without its folder.
        QCOMPARE(entries[0]->text(), QStringLiteral("&1 first.txt"));
        QCOMPARE(entries[1]->text(), QStringLiteral("&2 second.txt"));
        // No dialog answer is set for this one: the entry itself supplies the name. Second.txt
        // then becomes the source and takes rank 1.
        entries[1]->trigger();
        QCOMPARE(edit("Edit1")->text(), second);
        QCOMPARE(edit("Edit3")->text(), QStringLiteral("2"));
        QCOMPARE(recent->actions()[0]->text(), QStringLiteral("&1 second.txt"));
        // The last entry is Clear the List. It empties the submenu, which is disabled again.
        recent->actions().back()->trigger();
        QVERIFY(!recent->isEnabled());
    }

    // Several files dropped on the window are the sources, in their order.
    void droppedFilesAreAllSources()
    {
        // Both files hold the line a, so the result shows that duplicates are found across the
        // sources and not only within one of them.
        const QString first = makeFile(QStringLiteral("a.txt"), "b\na\n");
        const QString second = makeFile(QStringLiteral("b.txt"), "c\na\n");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
        const QPointF at = QRectF(m_form->rect()).center();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_form.get(), &enter);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_form.get(), &drop);
        // The condition is spelled out so that a failure can print the first message; the
        // conditional keeps the printing from reading an empty list.
        QVERIFY2(errorCount() == 0, qPrintable(m_boxes->boxes.empty() ? QString() : m_boxes->boxes[0].text));
        // Several sources stand in one box, each in quotes and separated by a blank. Passing both
        // names to one arg() call fills the places in a single pass, so a percent sign within a
        // path is not taken for a place.
        QCOMPARE(edit("Edit1")->text(), QStringLiteral("\"%1\" \"%2\"").arg(first, second));
        // The count covers all the sources together: two lines and two lines make 4.
        QCOMPARE(edit("Edit3")->text(), QStringLiteral("4"));
        // The proposed output is derived from the first source alone, a.txt, and lies in its
        // folder.
        QCOMPARE(edit("Edit2")->text(), m_folder->filePath(QStringLiteral("a_new.txt")));
        click("ToolButton2");
        // The four lines b, a, c, a become three, in sorted order and with CRLF endings although
        // the sources end their lines with LF.
        QCOMPARE(readAll(m_folder->filePath(QStringLiteral("a_new.txt"))), QByteArray("a\r\nb\r\nc\r\n"));
        QCOMPARE(errorCount(), std::size_t(0));
    }

    // Text, a web address or a file of another machine is no file to drop
    // on the window.
    void onlyLocalFilesAreTakenFromADrag_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("web") << QStringLiteral("https://example.org/list.txt");
        // QUrl::isLocalFile() looks at the scheme only and says yes to this address, so the window
        // has to look at the host as well to refuse it.
        QTest::newRow("another machine") << QStringLiteral("file://otherhost/home/u/list.txt");
    }
    void onlyLocalFilesAreTakenFromADrag()
    {
        QFETCH(QString, address);
        QMimeData data;
        data.setUrls({QUrl(address)});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Puts the event in a known state before it is sent: if it is accepted afterwards, the
        // window has accepted it.
        enter.ignore();
        QCoreApplication::sendEvent(m_form.get(), &enter);
        QVERIFY(!enter.isAccepted());
    }

    // What one run leaves in the user's configuration folder, the next run
    // starts with: size, switches, each dialog's folder and filter.
    void settingsLastFromOneRunToTheNext()
    {
        // A folder of the test's own stands in for the user's configuration folder, so the
        // settings of whoever runs the test are neither read nor changed.
        const QTemporaryDir config;
        // setPath() affects only QSettings objects created after it, so it has to come before the
        // first userSettings() call. It holds for the whole process.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        // The folder is still empty, so this first run starts with the defaults, as the next check
        // confirms for the switches.
        m_form->rememberIn(ui::MainWindow::userSettings());
        QVERIFY(find<QCheckBox>("CheckBox1")->isChecked() && find<QCheckBox>("CheckBox2")->isChecked());
        find<QCheckBox>("CheckBox1")->setChecked(false);
        // The size must differ from the default, or the second window would pass without having
        // remembered anything.
        m_form->resize(m_form->width() + 120, m_form->height() + 80);
        const QSize size = m_form->size();
        const QString logs = QStringLiteral("All files (*)");
        // The open dialog is given a filter as well as a file; both are expected again in the
        // second run.
        m_dialogs->choose(makeFile(QStringLiteral("a.log"), "x\n"), logs);
        click("ToolButton1");
        QDir(m_folder->path()).mkdir(QStringLiteral("out"));
        // The save dialog goes to a folder of its own. If the two dialogs shared one remembered
        // folder, the start names compared below would show it.
        m_dialogs->choose(m_folder->filePath(QStringLiteral("out/b.txt")));
        click("ToolButton6");
        // The settings have to be on disk once the window has closed, which the next line checks
        // by the file's presence.
        QVERIFY(m_form->close());
        QVERIFY(QFile::exists(config.filePath(QStringLiteral("brimsel/brimsel.conf"))));
        // Copied before the window is closed and opened again, so the names expected below do not
        // depend on what the fixture then does with its folder.
        const QString firstFolder = m_folder->path();

        closeWindow();
        openWindow();
        // The second window takes the settings up only here; openWindow() alone does not read
        // them.
        m_form->rememberIn(ui::MainWindow::userSettings());
        QVERIFY(!find<QCheckBox>("CheckBox1")->isChecked());
        QVERIFY(find<QCheckBox>("CheckBox2")->isChecked());
        // A size the screen has no room for is cut to the room (at 144 dpi
        // the offscreen screen is small).
        const QRect room = m_form->screen()->availableGeometry();
        // The exact size is expected only where the screen has room for it with two text heights
        // to spare vertically. Elsewhere it is enough that the window lies within the available
        // area.
        if (size.width() <= room.width() && size.height() + 2 * m_form->fontMetrics().height() <= room.height())
            QTRY_COMPARE(m_form->size(), size);
        else
            QTRY_VERIFY(m_form->width() <= room.width() && m_form->height() <= room.height());
        // A cancelled dialog still records what it was asked with, so the start folder and the
        // filter can be read without opening any file.
        m_dialogs->cancel();
        click("ToolButton1");
        m_dialogs->cancel();
        click("ToolButton6");
        // The first run made two requests of its own. A total of 2 here means the recording began
        // anew with the second window, so indexes 0 and 1 are this run's.
        QCOMPARE(m_dialogs->requests.size(), std::size_t(2));
        // The start name is a folder with a slash at its end and no file name, so the dialog opens
        // in that folder with nothing named.
        QCOMPARE(m_dialogs->requests[0].startName, firstFolder + QStringLiteral("/"));
        QCOMPARE(m_dialogs->requests[0].selectedFilter, logs);
        QCOMPARE(m_dialogs->requests[1].startName, firstFolder + QStringLiteral("/out/"));
        QCOMPARE(errorCount(), std::size_t(0));
    }

    // A settings file that is missing, garbage or no file at all gives
    // today's defaults and no error.
    void unreadableSettingsGiveTheDefaults_data()
    {
        // The content is the text of the settings file. When folder is true, a directory stands in
        // the place of that file instead.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("folder");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("garbage") << QByteArray("\x00\xff[view\n sourceFile=\x01\n[[[") << false;
        // This one parses as a settings file, but neither value fits its key: maybe is no truth
        // value and 12 is no saved geometry.
        QTest::newRow("wrong kinds") << QByteArray("[view]\nsourceFile=maybe\n[window]\ngeometry=12\n") << false;
        QTest::newRow("a folder") << QByteArray() << true;
    }
    void unreadableSettingsGiveTheDefaults()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, folder);
        const QTemporaryDir config;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        // Neither QFile::open() nor QDir::mkdir() creates missing parent folders, so this one has
        // to exist before either of them is used below.
        QDir(config.path()).mkdir(QStringLiteral("brimsel"));
        const QString file = config.filePath(QStringLiteral("brimsel/brimsel.conf"));
        if (folder) {
            QVERIFY(QDir().mkdir(file));
        } else if (!content.isEmpty()) {
            QFile out(file);
            // Compares the bytes written with the full length, so a partly written file fails here
            // and not as a puzzling result further down.
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(content) == content.size());
        }
        // Taken before the settings are read, so it is the default size to compare with.
        const QSize size = m_form->size();
        m_form->rememberIn(ui::MainWindow::userSettings());
        QVERIFY(find<QCheckBox>("CheckBox1")->isChecked() && find<QCheckBox>("CheckBox2")->isChecked());
        QCOMPARE(m_form->size(), size);
        m_dialogs->cancel();
        click("ToolButton1");
        // With no folder remembered the dialog is given no start name, and the first request shows
        // the default filter.
        QCOMPARE(m_dialogs->requests[0].startName, QString());
        QCOMPARE(m_dialogs->requests[0].selectedFilter,
                 QStringLiteral("Text files (*.txt *.csv *.log *.tsv *.lst *.gz *.zst *.xz)"));
        // The errors are counted after closing, so a failure while the window stores its settings
        // would show here too, also in the row where a directory blocks the file.
        QVERIFY(m_form->close());
        QCOMPARE(errorCount(), std::size_t(0));
    }

    void openFileWithViewSourceOffLeavesPaneAndCount()
    {
        // Two lines here and one in the second file, so a count left over from the first cannot
        // pass for the second's.
        const QString first = makeFile(QStringLiteral("first.txt"), "1\n2\n");
        m_dialogs->choose(first);
        click("ToolButton1");
        // Switched off after the first file is shown: the question is what becomes of a filled
        // pane when the next source is not to be shown.
        find<QCheckBox>("CheckBox1")->setChecked(false);
        m_dialogs->choose(makeFile(QStringLiteral("second.log"), "x\n"));
        click("ToolButton1");
        QCOMPARE(edit("Edit1")->text(), m_folder->filePath(QStringLiteral("second.log")));
        QCOMPARE(edit("Edit2")->text(), m_folder->filePath(QStringLiteral("second_new.log")));
        // The pane no longer shows the source named; the count is the new source's.
        QCOMPARE(edit("Edit3")->text(), QStringLiteral("1"));
        QCOMPARE(pane()->lineCount(), 0);
    }

    // A name of a missing file fails to load; the names stay those of the
    // file the pane and the count describe.
    void openFileOfAMissingFileReportsAndChangesNothing()
    {
        // Opened first so that there are names, a count and a pane to keep. With an empty window a
        // failure that cleared everything would go unnoticed.
        const QString shown = makeFile(QStringLiteral("shown.txt"), "1\n2\n");
        m_dialogs->choose(shown);
        click("ToolButton1");
        const QString missing = m_folder->filePath(QStringLiteral("missing.txt"));
        m_dialogs->choose(missing);
        click("ToolButton1");
        QCOMPARE(edit("Edit1")->text(), shown);
        QCOMPARE(edit("Edit2")->text(), m_folder->filePath(QStringLiteral("shown_new.txt")));
        QCOMPARE(edit("Edit3")->text(), QStringLiteral("2"));
        QCOMPARE(pane()->lineCount(), 2);
        QCOMPARE(errorCount(), std::size_t(1));
        // The message names the file that failed, not the one still in the source box. The reason
        // that follows is left uncompared, save that it ends with a full stop.
        QVERIFY2(m_boxes->boxes[0].text.startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(missing)),
                 qPrintable(m_boxes->boxes[0].text));
        QVERIFY(m_boxes->boxes[0].text.endsWith(QLatin1Char('.')));
        // The busy cursor has to be gone before the box is shown, since the box waits for the
        // user.
        QVERIFY(!m_boxes->boxes[0].busyCursor);
    }

    void cancelledDialogsChangeNothing()
    {
        // Neither name exists as a file, which does not matter here: nothing is read or written
        // when a dialog is cancelled.
        typeNames(QStringLiteral("in.txt"), QStringLiteral("out.txt"));
        m_dialogs->cancel();
        click("ToolButton1");
        m_dialogs->cancel();
        click("ToolButton6");
        QCOMPARE(edit("Edit1")->text(), QStringLiteral("in.txt"));
        QCOMPARE(edit("Edit2")->text(), QStringLiteral("out.txt"));
        // The dialogs themselves keep no name either. After a file has been chosen they do, as
        // newStartsAnew shows.
        QCOMPARE(m_form->openDialog().fileName(), QString());
        QCOMPARE(m_form->saveDialog().fileName(), QString());
        QCOMPARE(errorCount(), std::size_t(0));
    }

    void saveToFileOnlyNamesTheOutput()
    {
        // The chosen file exists and has content, so the test would notice if naming an output
        // already emptied or created it.
        const QString existing = makeFile(QStringLiteral("existing.txt"), "keep\n");
        typeNames(QStringLiteral("in.txt"), QString());
        m_dialogs->choose(existing);
        click("ToolButton6");
        QCOMPARE(edit("Edit2")->text(), existing);
        QCOMPARE(edit("Edit1")->text(), QStringLiteral("in.txt"));
        QCOMPARE(readAll(existing), QByteArray("keep\n"));
        // Both dialogs go through the same recorder; the kind tells that this button asked for the
        // save dialog.
        QCOMPARE(m_dialogs->requests.back().kind, ui::FileDialogKind::Save);
    }

    void deduplicateWritesShowsAndCounts()
    {
        // Pear and pear differ only in case and count as one line; the earlier spelling stays.
        // Four lines become three, so the status says 3 kept and 1 removed.
        const QString source = makeFile(QStringLiteral("in.txt"), "pear\napple\nPear\nbanana\n");
        const QString output = m_folder->filePath(QStringLiteral("out.txt"));
        typeNames(source, output);
        click("ToolButton2");
        QCOMPARE(errorCount(), std::size_t(0));
        QCOMPARE(readAll(output), QByteArray("apple\r\nbanana\r\npear\r\n"));
        QCOMPARE(status(), QStringLiteral("Status: New file created. 3 of 4 lines kept, 1 duplicates removed."));
        QCOMPARE(edit("Edit4")->text(), QStringLiteral("3"));
        QCOMPARE(pane()->lineCount(), 3);
    }

    // Under the C locale (its charset ASCII alone) the window orders by code
    // points, as the program does: é after z, punctuation by its bytes.
    void deduplicateUnderTheCLocaleOrdersByCodePoints()
    {
        // The text settings are given when the window is opened, so the one that init() opened has
        // to be replaced.
        closeWindow();
        openWindow(lineops::TextSettings{"root", "ANSI_X3.4-1968", true});
        // The two escaped bytes are é in UTF-8, code point E9. In the result the first characters
        // run 5B, 5F, 61, 62, 7A, E9 in hexadecimal. B is dropped as a duplicate of b, so case is
        // still ignored under this order.
        const QString source = makeFile(QStringLiteral("in.txt"), "z\n\xC3\xA9\nb\n_x\nB\n[y\na\n");
        const QString output = m_folder->filePath(QStringLiteral("out.txt"));
        typeNames(source, output);
        click("ToolButton2");
        QCOMPARE(errorCount(), std::size_t(0));
        QCOMPARE(readAll(output), QByteArray("[y\r\n_x\r\na\r\nb\r\nz\r\n\xC3\xA9\r\n"));
    }

    void deduplicateWithViewSavedOffOnlySetsTheStatus()
    {
        // Four lines here against one in the file that is deduplicated, so the pane shows which of
        // the two it holds.
        const QString shown = makeFile(QStringLiteral("shown.txt"), "1\n2\n3\n4\n");
        m_dialogs->choose(shown);
        click("ToolButton1");
        find<QCheckBox>("CheckBox2")->setChecked(false);
        typeNames(makeFile(QStringLiteral("in.txt"), "a\n"), m_folder->filePath(QStringLiteral("out.txt")));
        click("ToolButton2");
        QVERIFY(status().startsWith(QStringLiteral("Status: New file created.")));
        QCOMPARE(pane()->lineCount(), 4);
        // The count is updated although the output is not shown: it comes from the operation and
        // not from the pane.
        QCOMPARE(edit("Edit4")->text(), QStringLiteral("1"));
        QCOMPARE(readAll(m_folder->filePath(QStringLiteral("out.txt"))), QByteArray("a\r\n"));
    }

    // Every operation counts its output, so that the count is the output's.
    void sortOnlyShowsAndCountsTheOutput()
    {
        const QString source = makeFile(QStringLiteral("in.txt"), "b\na\nb\n");
        const QString output = m_folder->filePath(QStringLiteral("out.txt"));
        typeNames(source, output);
        // Deduplicate runs first and leaves 2. Sort Only keeps both b lines, so the count has to
        // change to 3; a stale value would be seen.
        click("ToolButton2");
        QCOMPARE(edit("Edit4")->text(), QStringLiteral("2"));
        click("ToolButton8");
        QCOMPARE(readAll(output), QByteArray("a\r\nb\r\nb\r\n"));
        QCOMPARE(pane()->lineCount(), 3);
        QCOMPARE(edit("Edit4")->text(), QStringLiteral("3"));
        QCOMPARE(status(), QStringLiteral("Status: New file created. 3 lines sorted."));
    }

    void countDupesShowsAndCountsTheOutput()
    {
        // Here b and B are counted together under the spelling that came first, which gives b: 2.
        // The output has two lines and the source three, the two numbers in the status line.
        const QString source = makeFile(QStringLiteral("in.txt"), "b\na\nB\n");
        const QString output = m_folder->filePath(QStringLiteral("out.txt"));
        typeNames(source, output);
        click("ToolButton9");
        QCOMPARE(errorCount(), std::size_t(0));
        QCOMPARE(readAll(output), QByteArray("a: 1\r\nb: 2\r\n"));
        QCOMPARE(pane()->lineCount(), 2);
        QCOMPARE(edit("Edit4")->text(), QStringLiteral("2"));
        QCOMPARE(status(), QStringLiteral("Status: New file created. 2 distinct lines counted in 3 lines."));
    }

    // Count Dupes empties the pane first, whether it then succeeds or fails,
    // and with "View saved file" off the pane stays empty.
    void countDupesClearsThePaneFirst_data()
    {
        // In the failing row the switch is on, so the empty pane is the command's own doing. In
        // the other row the command succeeds, and the pane stays empty because the switch is off.
        QTest::addColumn<bool>("sourceExists");
        QTest::addColumn<bool>("viewSaved");
        QTest::newRow("failing") << false << true;
        QTest::newRow("view saved off") << true << false;
    }
    void countDupesClearsThePaneFirst()
    {
        QFETCH(bool, sourceExists);
        QFETCH(bool, viewSaved);
        // Fills the pane with two lines first, so that emptying it can be seen.
        m_dialogs->choose(makeFile(QStringLiteral("shown.txt"), "1\n2\n"));
        click("ToolButton1");
        QCOMPARE(pane()->lineCount(), 2);
        find<QCheckBox>("CheckBox2")->setChecked(viewSaved);
        const QString source =
            sourceExists ? makeFile(QStringLiteral("in.txt"), "x\n") : m_folder->filePath(QStringLiteral("none.txt"));
        typeNames(source, m_folder->filePath(QStringLiteral("out.txt")));
        click("ToolButton9");
        QCOMPARE(pane()->lineCount(), 0);
        // The missing source gives one box; the successful run gives none.
        QCOMPARE(errorCount(), std::size_t(sourceExists ? 0 : 1));
        QCOMPARE(status(), sourceExists
                               ? QStringLiteral("Status: New file created. 1 distinct lines counted in 1 lines.")
                               : QStringLiteral("Status: Failed, the output is unchanged."));
    }

    // A failing operation says so in the status line and leaves the pane
    // and the saved count as they were, and the cursor normal.
    void failingOperationsChangeNothingVisible_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::newRow("Deduplicate") << QByteArray("ToolButton2");
        QTest::newRow("Sort Only") << QByteArray("ToolButton8");
        QTest::newRow("Count Dupes") << QByteArray("ToolButton9");
    }
    void failingOperationsChangeNothingVisible()
    {
        QFETCH(QByteArray, button);
        // The empty source name is what makes all three operations fail, while the output name is
        // usable. The check at the end that no such file exists therefore shows that nothing was
        // created before the failure.
        typeNames(QString(), m_folder->filePath(QStringLiteral("out.txt")));
        click(button.constData());
        QCOMPARE(errorCount(), std::size_t(1));
        QVERIFY2(m_boxes->boxes[0].text.startsWith(QStringLiteral("Cannot open file")),
                 qPrintable(m_boxes->boxes[0].text));
        QCOMPARE(m_boxes->boxes[0].caption, QStringLiteral("Brimsel"));
        QVERIFY(!m_boxes->boxes[0].busyCursor);
        // Checked once more after the command has ended, as the line before tells only of the
        // moment the box was shown.
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(status(), QStringLiteral("Status: Failed, the output is unchanged."));
        QCOMPARE(edit("Edit4")->text(), QStringLiteral("0"));
        QVERIFY(!QFile::exists(m_folder->filePath(QStringLiteral("out.txt"))));
    }

    // Loading the written output fails: the status line tells of the new
    // file that is not shown; an output that cannot be read again still has
    // its count, which the operation took as it wrote.
    void failingToShowTheOutputKeepsTheStatus()
    {
        const QString source = makeFile(QStringLiteral("in.txt"), "a\n");
        // Writing to the device succeeds; showing it is refused, as it is no regular file.
        typeNames(source, QStringLiteral("/dev/null"));
        click("ToolButton2");
        // The one error comes from loading the result. Writing succeeded, which is why the status
        // still speaks of a new file.
        QCOMPARE(errorCount(), std::size_t(1));
        QCOMPARE(status(), QStringLiteral("Status: New file created. It could not be shown."));
        QCOMPARE(edit("Edit4")->text(), QStringLiteral("1"));
    }

    // New and File > New are one command; it keeps the status line, the
    // switches and what the dialogs remember.
    void newStartsAnew_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("tool button") << false;
        QTest::newRow("File, New") << true;
    }
    void newStartsAnew()
    {
        QFETCH(bool, fromMenu);
        const QString source = makeFile(QStringLiteral("in.txt"), "b\na\n");
        // Opening and then deduplicating fills both names, both counts, the pane and the status
        // line, so that each has something to lose.
        m_dialogs->choose(source);
        click("ToolButton1");
        click("ToolButton2");
        // Turned off because on is the default: a command that reset the switches would be noticed
        // here.
        find<QCheckBox>("CheckBox1")->setChecked(false);
        if (fromMenu)
            find<QAction>("New1")->trigger();
        else
            click("ToolButton12");
        QCOMPARE(edit("Edit1")->text(), QString());
        QCOMPARE(edit("Edit2")->text(), QString());
        QCOMPARE(edit("Edit3")->text(), QStringLiteral("0"));
        QCOMPARE(edit("Edit4")->text(), QStringLiteral("0"));
        QCOMPARE(pane()->lineCount(), 0);
        // The status still tells of the Deduplicate run above, although the names and counts it
        // belongs to are gone.
        QVERIFY(status().startsWith(QStringLiteral("Status: New file created.")));
        QVERIFY(!find<QCheckBox>("CheckBox1")->isChecked());
        QVERIFY(find<QCheckBox>("CheckBox2")->isChecked());
        // The open dialog remembers the last file chosen even though the source box is empty now.
        QCOMPARE(m_form->openDialog().fileName(), source);
        // The next operation fails on the empty source box.
        click("ToolButton2");
        QCOMPARE(errorCount(), std::size_t(1));
    }

    void exitClosesTheWindow_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("tool button") << false;
        QTest::newRow("File, Exit") << true;
    }
    void exitClosesTheWindow()
    {
        QFETCH(bool, fromMenu);
        if (fromMenu)
            find<QAction>("Exit1")->trigger();
        else
            click("ToolButton5");
        // The window is hidden by the time the command returns, so no waiting is needed.
        QVERIFY(!m_form->isVisible());
        QCOMPARE(errorCount(), std::size_t(0));
    }

    // The About commands show the box modally; Enter closes it.
    void aboutShowsTheBoxModally_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("tool button") << false;
        QTest::newRow("Help, About") << true;
    }
    void aboutShowsTheBoxModally()
    {
        QFETCH(bool, fromMenu);
        // The box lives on the stack with the window as its parent. It is destroyed first, at the
        // end of the test, and then leaves its parent's list of children, so the window does not
        // delete it a second time.
        ui::AboutBox about(*m_errors, m_form.get());
        m_form->setAboutBox(&about);
        QWidget* modal = nullptr;
        // The command does not return until the box is closed, so the key press has to be arranged
        // beforehand. The timer fires inside the box's own event loop, notes which widget is modal
        // and presses Enter.
        QTimer::singleShot(0, this, [&] {
            modal = QApplication::activeModalWidget();
            if (modal)
                QTest::keyClick(modal, Qt::Key_Return);
        });
        if (fromMenu)
            find<QAction>("About1")->trigger();
        else
            click("ToolButton3");
        // Fails with a null pointer if no modal widget was up when the timer fired.
        QCOMPARE(modal, static_cast<QWidget*>(&about));
        QVERIFY(!about.isVisible());
        // 1 is the value of QDialog::Accepted, so Enter closed the box by accepting it and not as
        // Escape would.
        QCOMPARE(about.result(), 1);
    }

    void linkLabelOpensTheWebAddress()
    {
        UrlRecorder recorder;
        // While this is set, https addresses go to the recorder and no browser is started. It
        // covers that scheme alone, so the test depends on the product's address being an https
        // one.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
        auto* link = find<QLabel>("Label2");
        QCOMPARE(link->text(), QString::fromLatin1(ui::product::kWebAddress));
        QTest::mouseClick(link, Qt::LeftButton);
        // Help, Web Site does the same from the keyboard.
        find<QAction>("WebSite1")->trigger();
        // The registration belongs to the process and refers to the recorder, a local of this
        // test, so it has to be undone before the test returns.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        const QUrl address(QString::fromLatin1(ui::product::kWebAddress));
        // One opening by the mouse and one by the menu item, and no more.
        QCOMPARE(recorder.opened, (QList<QUrl>{address, address}));
        QCOMPARE(errorCount(), std::size_t(0));
    }

    // A remembered geometry that is damaged (a size below the least the
    // window can have, bytes that are no geometry, a cut-off one) gives the
    // default size, as no geometry does.
    void damagedGeometryGivesTheDefaultSize_data()
    {
        QTest::addColumn<QByteArray>("geometry");
        QByteArray tiny;
        QDataStream stream(&tiny, QIODevice::WriteOnly);
        // The layout of streamed values depends on the stream's version. Fixing it keeps these
        // bytes the same with whichever Qt the test is built.
        stream.setVersion(QDataStream::Qt_4_0);
        const QRect corner(0, 0, 97, 277);
        stream << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << corner << corner << qint32(0) << quint8(0)
               << quint8(0) << qint32(800);
        QTest::newRow("too small") << tiny;
        QTest::newRow("no geometry") << QByteArray("\x01\x02\x03 not a window");
        // The three integers at the front take 4 + 2 + 2 = 8 bytes and a rectangle 16, so 14 bytes
        // end in the middle of the first rectangle.
        QTest::newRow("cut off") << tiny.left(14);
    }
    void damagedGeometryGivesTheDefaultSize()
    {
        QFETCH(QByteArray, geometry);
        const QTemporaryDir config;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        // Written through one settings object and read through another. Objects for the same file
        // within one process see each other's values at once, so no explicit sync is needed
        // between the two calls.
        ui::MainWindow::userSettings()->setValue(QStringLiteral("window/geometry"), geometry);
        // The size of a window that has read no settings yet, which is the size each damaged value
        // has to give.
        const QSize defaultSize = m_form->size();
        m_form->rememberIn(ui::MainWindow::userSettings());
        QCOMPARE(m_form->size(), defaultSize);
        QCOMPARE(errorCount(), std::size_t(0));
    }

    // At every desktop font size from 9 to 12 points the window opens wide
    // enough for every tool button (none behind an overflow button) and can
    // be made no narrower; a count of ten digits shows whole.
    void everyToolButtonAndCountFits_data()
    {
        QTest::addColumn<int>("points");
        for (const int points : {9, 10, 11, 12})
            QTest::newRow(qPrintable(QStringLiteral("%1 pt").arg(points))) << points;
    }
    void everyToolButtonAndCountFits()
    {
        QFETCH(int, points);
        const QFont desktop = QApplication::font();
        // The font belongs to the whole application, and a failing check or QSKIP leaves the
        // function early. The guard puts it back on each of these ways out, so later tests are not
        // laid out with it.
        const auto restore = qScopeGuard([&] { QApplication::setFont(desktop); });
        QFont font = desktop;
        font.setPointSize(points);
        QApplication::setFont(font);
        // The window from init() was laid out with the former font, so it is replaced by one that
        // opens under the new one.
        closeWindow();
        openWindow();
        // The window never outgrows its screen: on one narrower than the
        // tool bar (the offscreen screen at 144 dpi) buttons must overflow.
        if (find<QWidget>("CoolBar1")->minimumWidth() > m_form->screen()->availableGeometry().width())
            QSKIP("the screen is narrower than the tool bar at this size");
        // First the size the window opens with, then its least width, where a button would be the
        // first to disappear.
        for (const QSize size : {m_form->size(), QSize(m_form->minimumWidth(), m_form->height())}) {
            m_form->resize(size);
            // The resize reaches the bar through the event loop, so the test waits for it before
            // it looks at any geometry.
            QTRY_COMPARE(find<QWidget>("CoolBar1")->width(), m_form->width());
            auto* toolBar = find<QWidget>("ToolBar1");
            // The pattern takes the command buttons by name and leaves out the overflow button,
            // which is a tool button too but named by Qt.
            const auto buttons = toolBar->findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^ToolButton")));
            QCOMPARE(buttons.size(), 8);
            for (QToolButton* button : buttons) {
                QVERIFY2(button->isVisible(), qPrintable(button->objectName()));
                QVERIFY2(toolBar->rect().contains(button->geometry()), qPrintable(button->objectName()));
            }
            // Qt's own name for the overflow button. It may be absent or merely hidden; either
            // means that no button has been moved behind it.
            auto* overflow = toolBar->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"));
            QVERIFY(!overflow || !overflow->isVisible());
        }
        // Qt holds a resize at the minimum size. The loop ended at the least width, so asking for
        // 50 pixels less must leave the width where it is.
        m_form->resize(m_form->width() - 50, m_form->height());
        QVERIFY(m_form->width() >= m_form->minimumWidth());
        for (const char* name : {"Edit3", "Edit4"}) {
            QLineEdit* count = edit(name);
            count->setText(QStringLiteral("1164499090"));
            // Painted with the caret at its end, the text is not scrolled: from
            // its first digit to its end it is as wide as it is.
            count->repaint();
            // The caret's position with the cursor at the end, and below with it at the start.
            // Their distance is the visible width of the text; if the box had to scroll, it would
            // fall short of the width the font gives.
            const int end = count->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
            count->home(false);
            count->repaint();
            const int start = count->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
            const int width = count->fontMetrics().horizontalAdvance(count->text());
            // One pixel is allowed for rounding the centres of the two caret rectangles.
            QVERIFY2(std::abs(end - start - width) <= 1,
                     qPrintable(QStringLiteral("%1 of %2").arg(end - start).arg(width)));
            QVERIFY(find<QWidget>("Panel4")->rect().contains(count->geometry()));
            QVERIFY(edit("Edit1")->geometry().right() < find<QLabel>("Label6")->x());
        }
    }

    // The window opens with the focus on the first of its focus order, also
    // when it starts by loading a file.
    void firstFocusIsViewSourceFile()
    {
        // The window from init() is already shown, and here the file has to be loaded before the
        // first show. So the window is built by hand, from the fixture's own collation, error and
        // dialog objects.
        m_form.reset();
        m_form = std::make_unique<ui::MainWindow>(kSettings, *m_collation, *m_errors, *m_dialogs);
        m_form->useFiles(makeFile(QStringLiteral("a.txt"), "x\n"));
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QTRY_COMPARE(QApplication::focusWidget(), find<QWidget>("CheckBox1"));
    }

    void focusMovesInTheWindowsOrder()
    {
        // Object names in the order the Tab key is to follow, starting at the widget that
        // firstFocusIsViewSourceFile finds focused.
        const char* order[] = {"CheckBox1", "CheckBox2", "RichEdit1", "Edit1", "Edit2", "Edit3", "Edit4"};
        QWidget* current = find<QWidget>(order[0]);
        for (std::size_t i = 1; i < std::size(order); ++i) {
            current = current->nextInFocusChain();
            // The chain runs through all widgets of the window, including labels and panels, so
            // those that take no focus or are hidden are passed over. It is a ring that comes back
            // to the focusable widget it left, so the loop ends.
            while (current->focusPolicy() == Qt::NoFocus || !current->isVisible())
                current = current->nextInFocusChain();
            QCOMPARE(current->objectName(), QLatin1String(order[i]));
        }
        // A click on a tool button therefore leaves the focus where it was, for instance in a name
        // box.
        for (QToolButton* button : m_form->findChildren<QToolButton*>())
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }

    // Every command is in a menu with its shortcut, which its tool button's
    // tip names too.
    void everyCommandHasAMenuItemAndAShortcut_data()
    {
        // All but the last column are object names. The rows pair each command's menu action with
        // the tool button that the other tests click.
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QByteArray>("menu");
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("keys");
        QTest::newRow("New") << QByteArray("New1") << QByteArray("File1") << QByteArray("ToolButton12") << "Ctrl+N";
        QTest::newRow("Open File") << QByteArray("OpenFile1") << QByteArray("File1") << QByteArray("ToolButton1")
                                   << "Ctrl+O";
        QTest::newRow("Save to file") << QByteArray("SaveToFile1") << QByteArray("File1") << QByteArray("ToolButton6")
                                      << "Ctrl+S";
        QTest::newRow("Exit") << QByteArray("Exit1") << QByteArray("File1") << QByteArray("ToolButton5") << "Ctrl+Q";
        QTest::newRow("Deduplicate") << QByteArray("Deduplicate1") << QByteArray("Operations1")
                                     << QByteArray("ToolButton2") << "Ctrl+1";
        QTest::newRow("Sort Only") << QByteArray("SortOnly1") << QByteArray("Operations1") << QByteArray("ToolButton8")
                                   << "Ctrl+2";
        QTest::newRow("Count Dupes") << QByteArray("CountDupes1") << QByteArray("Operations1")
                                     << QByteArray("ToolButton9") << "Ctrl+3";
        QTest::newRow("About") << QByteArray("About1") << QByteArray("Help1") << QByteArray("ToolButton3") << "F1";
    }
    void everyCommandHasAMenuItemAndAShortcut()
    {
        QFETCH(QByteArray, action);
        QFETCH(QByteArray, menu);
        QFETCH(QByteArray, button);
        QFETCH(QString, keys);
        auto* command = find<QAction>(action.constData());
        QVERIFY(find<QMenu>(menu.constData())->actions().contains(command));
        QCOMPARE(command->shortcut(), QKeySequence(keys));
        // The ampersand marks the access key within the menu. The button's text must not carry
        // one, as a tool button would take it for an access key of its own.
        QVERIFY(command->text().contains(QLatin1Char('&')));
        QVERIFY2(find<QToolButton>(button.constData())->toolTip().contains(keys),
                 qPrintable(find<QToolButton>(button.constData())->toolTip()));
        QVERIFY(!find<QToolButton>(button.constData())->text().contains(QLatin1Char('&')));
    }

    // The shortcuts work from the keyboard alone, wherever the focus is.
    void shortcutsRunTheirCommands()
    {
        const QString source = makeFile(QStringLiteral("in.txt"), "b\na\nb\n");
        // Shortcuts are matched only in the active window, so the test waits until the window has
        // become so.
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        // A line edit handles many keys itself, so this is the place where a shortcut is most
        // likely to be swallowed.
        edit("Edit2")->setFocus();
        m_dialogs->choose(source);
        QTest::keyClick(m_form.get(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(edit("Edit1")->text(), source);
        // The output is the proposed name in_new.txt, as nothing else was typed. The three lines
        // become a and b.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(readAll(m_folder->filePath(QStringLiteral("in_new.txt"))), QByteArray("a\r\nb\r\n"));
        // Writes to the same output, so the counts replace the deduplicated lines.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(readAll(m_folder->filePath(QStringLiteral("in_new.txt"))), QByteArray("a: 1\r\nb: 2\r\n"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(edit("Edit1")->text(), QString());
        QCOMPARE(errorCount(), std::size_t(0));
    }

    // Alt or F10 on its own gives the menu band the keyboard with File
    // highlighted; the arrows move between the menus, and Operations follows.
    void altAndF10GiveTheMenuBandTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Alt") << int(Qt::Key_Alt);
        QTest::newRow("F10") << int(Qt::Key_F10);
    }
    void altAndF10GiveTheMenuBandTheKeyboard()
    {
        QFETCH(int, key);
        auto* band = find<QMenuBar>("ToolBar2");
        auto* file = find<QMenu>("File1");
        auto* help = find<QMenu>("Help1");
        m_form->activateWindow();
        edit("Edit1")->setFocus();
        QTRY_VERIFY(edit("Edit1")->hasFocus());
        // A real Alt press carries its own modifier, so it is sent with it; F10 is sent plain. The
        // click is a press and a release with no other key between.
        QTest::keyClick(edit("Edit1"), Qt::Key(key), key == Qt::Key_Alt ? Qt::AltModifier : Qt::NoModifier);
        QTRY_COMPARE(band->activeAction(), file->menuAction());
        // The title is highlighted but its menu stays closed until a further key opens it.
        QVERIFY(!file->isVisible());
        QTest::keyClick(band, Qt::Key_Right);
        QTRY_COMPARE(band->activeAction(), find<QMenu>("Operations1")->menuAction());
        // From Operations the first step goes back to File, and the second goes round the end of
        // the band to Help.
        QTest::keyClick(band, Qt::Key_Left);
        QTest::keyClick(band, Qt::Key_Left);
        QTRY_COMPARE(band->activeAction(), help->menuAction());
        // Gives the keyboard back, so the test does not end with the band still holding it.
        QTest::keyClick(band, Qt::Key_Escape);
    }

    // Alt with a letter is no typing: it opens the menu of that access key,
    // or nothing, and the name boxes keep what they hold. The letter alone
    // still types.
    void altWithALetterChangesNoNameBox_data()
    {
        // An empty menu name means that no menu has this letter as its access key; the key press
        // then has to do nothing at all.
        QTest::addColumn<QByteArray>("box");
        QTest::addColumn<char>("letter");
        QTest::addColumn<QByteArray>("menu");
        QTest::newRow("source, Alt+F") << QByteArray("Edit1") << 'f' << QByteArray("File1");
        QTest::newRow("source, Alt+H") << QByteArray("Edit1") << 'h' << QByteArray("Help1");
        QTest::newRow("output, Alt+O") << QByteArray("Edit2") << 'o' << QByteArray("Operations1");
        QTest::newRow("output, Alt+X") << QByteArray("Edit2") << 'x' << QByteArray();
    }
    void altWithALetterChangesNoNameBox()
    {
        QFETCH(QByteArray, box);
        QFETCH(char, letter);
        QFETCH(QByteArray, menu);
        QLineEdit* name = edit(box.constData());
        name->setText(QStringLiteral("list.txt"));
        m_form->activateWindow();
        name->setFocus();
        QTRY_VERIFY(name->hasFocus());
        // The event is sent with the letter as its text, so a box that looked only at the text
        // would insert it.
        QTest::keyClick(name, letter, Qt::AltModifier);
        if (!menu.isEmpty()) {
            QTRY_VERIFY(find<QMenu>(menu.constData())->isVisible());
            // The first Escape closes the menu and the second leaves the band; only then does the
            // focus return to the box.
            QTest::keyClick(find<QMenu>(menu.constData()), Qt::Key_Escape);
            QTest::keyClick(find<QMenuBar>("ToolBar2"), Qt::Key_Escape);
            QTRY_VERIFY(name->hasFocus());
        }
        QCOMPARE(name->text(), QStringLiteral("list.txt"));
        // setText() leaves the cursor at the end, so the letter is appended: with f the box holds
        // list.txtf.
        QTest::keyClick(name, letter);
        QCOMPARE(name->text(), QStringLiteral("list.txt") + QLatin1Char(letter));
    }

    // A menu opened with the mouse has its first item highlighted, so the
    // first Enter runs it.
    void menuOpenedByTheMouseHighlightsItsFirstItem_data()
    {
        QTest::addColumn<QByteArray>("menu");
        QTest::addColumn<QByteArray>("first");
        QTest::newRow("File") << QByteArray("File1") << QByteArray("New1");
        QTest::newRow("Help") << QByteArray("Help1") << QByteArray("About1");
    }
    void menuOpenedByTheMouseHighlightsItsFirstItem()
    {
        QFETCH(QByteArray, menu);
        QFETCH(QByteArray, first);
        auto* band = find<QMenuBar>("ToolBar2");
        auto* dropDown = find<QMenu>(menu.constData());
        auto* item = find<QAction>(first.constData());
        // Connected before the menu is opened, so a run of the item by the mouse click alone would
        // raise the count above 1 as well.
        QSignalSpy triggered(item, &QAction::triggered);
        m_form->activateWindow();
        // The band draws its titles itself and has no widget for each, so the click is aimed at
        // the middle of the title's rectangle.
        QTest::mouseClick(band, Qt::LeftButton, Qt::NoModifier, band->actionGeometry(dropDown->menuAction()).center());
        QTRY_VERIFY(dropDown->isVisible());
        // Waited for, since the highlight may come after the menu has become visible.
        QTRY_COMPARE(dropDown->activeAction(), item);
        QTest::keyClick(dropDown, Qt::Key_Return);
        QTRY_COMPARE(triggered.count(), 1);
        QTRY_VERIFY(!dropDown->isVisible());
    }

    // The bars keep their heights, the pane takes the rest, the link label
    // follows the right edge, the name boxes take the new width and the line
    // counts keep to the right edge.
    void resizingStretchesBarsAndMovesTheLink()
    {
        auto* link = find<QLabel>("Label2");
        auto* panel = find<QWidget>("Panel2");
        // Measured from the right end of the panel, because this distance and not the label's x
        // has to stay the same.
        const int rightGap = panel->width() - link->geometry().right();
        const QRect source = edit("Edit1")->geometry();
        const QRect output = edit("Edit2")->geometry();
        const QRect count = edit("Edit3")->geometry();
        const QSize paneBefore = pane()->size();
        const int bandHeight = find<QWidget>("CoolBar1")->height();
        m_form->resize(m_form->width() + 150, m_form->height() + 100);
        // The pane takes the full 150 by 100 pixels, so nothing is left for the bars to grow by.
        // Waiting for it here lets the layout finish, and the comparisons below need no waiting.
        QTRY_COMPARE(pane()->size(), paneBefore + QSize(150, 100));
        QCOMPARE(panel->width() - link->geometry().right(), rightGap);
        // Only the right edge moves by 150, so the box grows; the count below is moved by 150 and
        // keeps its width.
        QCOMPARE(edit("Edit1")->geometry(), source.adjusted(0, 0, 150, 0));
        QCOMPARE(edit("Edit2")->geometry(), output.adjusted(0, 0, 150, 0));
        QCOMPARE(edit("Edit3")->geometry(), count.translated(150, 0));
        QVERIFY(edit("Edit1")->geometry().right() < find<QLabel>("Label6")->x());
        QCOMPARE(find<QWidget>("CoolBar1")->height(), bandHeight);
        // The image fills its panel and has to grow with it, or the new strip at the right would
        // be bare.
        QCOMPARE(find<QWidget>("Image3")->size(), find<QWidget>("Panel4")->size());
    }

    // At the design size nothing is cut off or covered, at any font size the
    // test runs with (96 and 144 dpi).
    void nothingIsClipped()
    {
        for (QLabel* label : m_form->findChildren<QLabel*>()) {
            // Labels that show a picture are left out, as the check is about text being cut off.
            if (label->pixmap().isNull() && label->isVisible()) {
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->objectName()));
                QVERIFY2(label->height() >= label->sizeHint().height(), qPrintable(label->objectName()));
                // A geometry is relative to the parent, as is the parent's rect(), so the two can
                // be compared directly.
                QVERIFY2(label->parentWidget()->rect().contains(label->geometry()), qPrintable(label->objectName()));
            }
        }
        // The base class takes in the check boxes as well as the tool buttons. Hidden ones are
        // skipped, since their geometry means nothing to the user.
        for (QAbstractButton* button : m_form->findChildren<QAbstractButton*>()) {
            if (!button->isVisible())
                continue;
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->objectName()));
            QVERIFY2(button->height() >= button->sizeHint().height(), qPrintable(button->objectName()));
        }
        // Each caption must end before the box it names begins. The positions are relative to the
        // parent, so such a comparison is valid only between widgets of one parent; keep that in
        // mind when moving a widget to another panel.
        QVERIFY(find<QLabel>("Label1")->geometry().right() < edit("Edit1")->x());
        QVERIFY(find<QLabel>("Label3")->geometry().right() < edit("Edit2")->x());
        QVERIFY(find<QLabel>("Label6")->geometry().right() < edit("Edit3")->x());
        QVERIFY(edit("Edit1")->geometry().right() < find<QLabel>("Label6")->x());
        QVERIFY(!find<QWidget>("CheckBox1")->geometry().intersects(find<QWidget>("CheckBox2")->geometry()));
        QVERIFY(find<QLabel>("Label5")->geometry().right() < find<QWidget>("CheckBox1")->x());
        QVERIFY(find<QWidget>("Panel4")->rect().contains(edit("Edit4")->geometry()));
        // The status text and the web link share a line, so this one fails when the status label
        // grows into the link.
        QVERIFY(find<QLabel>("Label4")->geometry().right() < find<QLabel>("Label2")->x());
        auto* toolBar = find<QWidget>("ToolBar1");
        QVERIFY(find<QWidget>("CoolBar1")->rect().contains(toolBar->geometry()));
    }
};

// Supplies main() with a QApplication and runs the slots in the order of their declaration. The
// moc file has to be included after it because both classes with Q_OBJECT are defined in this
// source and not in a header.
QTEST_MAIN(MainWindowTest)
#include "mainwindowtest.moc"
