// SPDX-License-Identifier: GPL-3.0-or-later
// The window in the system's language. Run under LANG=de_DE.UTF-8, no
// English text is left in the menus, the tool bar, the labels, the About box,
// the file dialog, the status line and the error boxes (names and numbers
// aside); run under LANG=en_US.UTF-8, every text is the English one as it
// always was. The German translation is complete.
#include "../window/testsupport.h"

#include <app/application.h>
#include <app/translations.h>
#include <window/aboutbox.h>
#include <window/errortexts.h>
#include <window/filedialogs.h>
#include <window/mainwindow.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

using Texts = QMap<QString, QString>;

// Every text a user reads in a window, by the name of the component that
// shows it (a menu's entries by the menu and their place), after `prefix`.
// Another window among its children, such as the About box, is left out.
void addVisibleTexts(Texts& texts, QWidget* window, const QString& prefix)
{
    // The prefix keeps the keys of two windows apart: both the main window and the About box have
    // a "Label4", and without it the second would replace the first in the map.
    texts.insert(prefix + QStringLiteral("title"), window->windowTitle());
    // findChildren goes down through all levels, into child windows too. window() gives the window
    // a widget belongs to, so this keeps only the widgets placed directly in the one being read.
    const auto shown = [window](const QWidget* widget) { return widget->window() == window; };
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        // Names are not checked here: a label with text but no object name lands under the bare
        // prefix and fails the comparison of names in windowTexts.
        if (shown(label) && !label->text().isEmpty())
            texts.insert(prefix + label->objectName(), label->text());
    }
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        // Buttons without an object name are passed over, since they would have no key of their
        // own.
        if (shown(button) && !button->text().isEmpty() && !button->objectName().isEmpty())
            texts.insert(prefix + button->objectName(), button->text());
    }
    for (const QMenu* menu : window->findChildren<QMenu*>()) {
        // A submenu's parent is the menu it opens from.
        const QWidget* owner = menu->parentWidget();
        // A menu is a window of its own, so `shown` cannot be asked about the menu itself.
        // Climbing past the parent menus finds the widget the whole chain hangs from, and that one
        // is tested.
        while (qobject_cast<const QMenu*>(owner) != nullptr)
            owner = owner->parentWidget();
        if (menu->objectName().isEmpty() || owner == nullptr || !shown(owner))
            continue;
        // A submenu is recorded twice: its title under its own name, such as "Recent1", and its
        // entry in the parent menu, such as "File1/2".
        texts.insert(prefix + menu->objectName(), menu->title());
        int place = 0;
        for (const QAction* action : menu->actions()) {
            // Separators take no number, so adding or moving one leaves the keys alone. Adding an
            // entry shifts the number of each entry after it in that menu.
            if (!action->isSeparator())
                texts.insert(prefix + QStringLiteral("%1/%2").arg(menu->objectName()).arg(place++), action->text());
        }
    }
}

// The English texts; those marked same are the same in German: names,
// numbers, addresses, and words German shares.
struct Expected {
    // The key as addVisibleTexts builds it: the window's prefix, the component's name and, for a
    // menu entry, a slash and its place counted from 0.
    const char* name;
    // In UTF-8, with the "&" that marks the shortcut letter, so a changed shortcut fails the
    // English run too.
    const char* english;
    // When false, the German run demands a text that differs from the English one; when true, it
    // demands the very same text.
    bool same = false;
};
// The list has to be complete in both directions, because windowTexts compares the whole set of
// names: a new label, named button or menu entry with text needs a row here. "Recent1" has no
// entries listed, so the recent files must be empty when the texts are gathered. "Label4" is the
// status line before a command has run.
const Expected kWindowTexts[] = {
    {"title", "Brimsel", true},
    {"File1", "&File"},
    {"File1/0", "&New"},
    {"File1/1", "&Open File\u2026"},
    {"File1/2", "Open &Recent"},
    {"File1/3", "&Save to file\u2026"},
    {"File1/4", "&Exit"},
    {"Recent1", "Open &Recent"},
    {"Operations1", "&Operations"},
    {"Operations1/0", "&Deduplicate"},
    {"Operations1/1", "Sort &Only"},
    {"Operations1/2", "&Count Dupes"},
    {"Options1", "O&ptions"},
    {"Options1/0", "&Alphabetical"},
    {"Options1/1", "As They &First Occur (Deduplicate, Count Dupes)"},
    {"Options1/2", "&Most Frequent First (Count Dupes)"},
    {"Options1/3", "&Reverse"},
    {"Options1/4", "&Numbers by Their Value"},
    {"Options1/5", "&Case-Sensitive"},
    {"Options1/6", "All L&ines"},
    {"Options1/7", "Only Repeate&d Lines (Deduplicate, Count Dupes)"},
    {"Options1/8", "Only &Unique Lines (Deduplicate, Count Dupes)"},
    {"Options1/9", "Remove the Lines of &Lists\u2026"},
    {"Options1/10", "&Keep Only the Lines of Lists\u2026"},
    {"Options1/11", "F&orget the Lists"},
    {"Options1/12", "&Windows (CR LF)", true},
    {"Options1/13", "Uni&x (LF)", true},
    {"Options1/14", "D&efaults"},
    {"Help1", "&Help"},
    {"Help1/0", "&About"},
    {"Help1/1", "&Web Site"},
    {"ToolButton12", "New"},
    {"ToolButton1", "Open File"},
    {"ToolButton6", "Save to file"},
    {"ToolButton2", "Deduplicate"},
    {"ToolButton8", "Sort Only"},
    {"ToolButton9", "Count Dupes"},
    {"ToolButton3", "About"},
    {"ToolButton5", "Exit"},
    {"Label1", "Source file name"},
    {"Label3", "Save to file name"},
    {"Label6", "Lines"},
    {"Label7", "Lines"},
    {"Label5", "Brimsel", true},
    {"CheckBox1", "View source file"},
    {"CheckBox2", "View saved file"},
    {"Label4", "Status:", true},
    {"Label2", "https://www.example.org/brimsel/", true},
    {"CancelButton", "Cancel"},
    {"AboutBox/title", "About"},
    {"AboutBox/ProductName", "Brimsel", true},
    {"AboutBox/Version", "Version " BRIMSEL_VERSION " ", true},
    {"AboutBox/Copyright", "Copyright \u00a9 2026 the Brimsel developers"},
    {"AboutBox/Comments", "Created by the Brimsel developers, all over the world"},
    {"AboutBox/Label4", "Email: brimsel@example.org"},
    {"AboutBox/Label2", "Check the website for updates and additional information."},
    {"AboutBox/Label1", "https://www.example.org/brimsel/", true},
    {"AboutBox/Label6", "social.example.org/@brimsel", true},
    {"AboutBox/OKButton", "OK", true},
};

} // namespace

// One set of windows is made in initTestCase and shared by windowTexts and statusAndErrorTexts. Qt
// Test runs the slots in the order they are declared, and that order counts: windowTexts expects
// the untouched status line, which the commands of statusAndErrorTexts then change. The language
// is taken from the environment once, so each run checks one language and m_german chooses what
// the slots expect.
class TranslationTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before the other slots; a skip or failure here keeps them from running,
    // so they can rely on the windows being there.
    void initTestCase()
    {
        // Has to come before the windows are made: a text is looked up in the installed
        // translations at the moment it is asked for.
        app::installTranslations(*QCoreApplication::instance(), QStringLiteral(BRIMSEL_TRANSLATIONS_DIR));
        const QLocale::Language language = QLocale::system().language();
        if (language != QLocale::German && language != QLocale::English)
            QSKIP("runs under LANG=de_DE.UTF-8 or LANG=en_US.UTF-8");
        // Taken from the system's locale, not from whether a translation was loaded. If the German
        // one is not found, the texts stay English and the German run fails.
        m_german = language == QLocale::German;
        m_windows = std::make_unique<app::ProgramWindows>(lineops::TextSettings{"root", "UTF-8"}, m_errors, m_dialogs);
        m_windows->mainWindow().show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_windows->mainWindow()));
    }
    void cleanupTestCase() { m_windows.reset(); }

    void windowTexts()
    {
        Texts texts;
        addVisibleTexts(texts, &m_windows->mainWindow(), QString());
        // The About box need not be open: the texts are read from its widgets, whether or not they
        // are on the screen.
        addVisibleTexts(texts, &m_windows->aboutBox(), QStringLiteral("AboutBox/"));
        QStringList expectedNames;
        for (const Expected& expected : kWindowTexts) {
            const QString name = QString::fromLatin1(expected.name);
            expectedNames.append(name);
            // Checked first because value() gives an empty string for a name that is not there,
            // which would hide that the component itself is missing.
            QVERIFY2(texts.contains(name), expected.name);
            const QString english = QString::fromUtf8(expected.english);
            // English is compared word for word. For German, a row marked same must match as well,
            // while another must be neither empty nor the English text: "&File" left as it is
            // would fail. The German wording itself is not checked here.
            if (!m_german)
                QCOMPARE(texts.value(name), english);
            else if (expected.same)
                QCOMPARE(texts.value(name), english);
            else
                QVERIFY2(texts.value(name) != english && !texts.value(name).isEmpty(),
                         qPrintable(name + QStringLiteral(": ") + texts.value(name)));
        }
        QStringList names = texts.keys();
        expectedNames.sort();
        names.sort();
        // The loop above finds names the window lacks; this finds texts the table lacks, and also
        // a name entered twice in the table, since the map holds each key once.
        QCOMPARE(names, expectedNames);
    }

    // The status line after a command, and the box of a failed one.
    void statusAndErrorTexts()
    {
        QTemporaryDir folder;
        const QString source = folder.filePath(QStringLiteral("words.txt"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Two different lines, so the expected count is 2 of 2 kept and 0 duplicates removed.
        file.write("b\na\n");
        // Closing writes out what is still buffered, so the command reads both lines.
        file.close();
        ui::MainWindow& window = m_windows->mainWindow();
        window.useFiles(source);
        auto* deduplicate = window.findChild<QAbstractButton*>(QStringLiteral("ToolButton2"));
        QVERIFY(deduplicate);
        // The result is not expected at once: the comparison below keeps the event loop running
        // until the text appears or its time is up.
        deduplicate->click();
        auto* status = window.findChild<QLabel*>(QStringLiteral("Label4"));
        // Whole in its tip where the panel shows it cut.
        QTRY_COMPARE(status->toolTip().isEmpty() ? status->text() : status->toolTip(),
                     m_german ? QStringLiteral("Status: Neue Datei erstellt. 2 von 2 Zeilen behalten, "
                                               "0 Doppelte entfernt.")
                              : QStringLiteral("Status: New file created. 2 of 2 lines kept, "
                                               "0 duplicates removed."));

        // A name in the fresh temporary folder that was never created, so opening it is sure to
        // fail.
        const QString missing = folder.filePath(QStringLiteral("missing.txt"));
        // Changes the source through the edit field, as typing a name would, and not through
        // useFiles as before.
        window.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(missing);
        deduplicate->click();
        // The boxes are kept from the start of the test program, so a count of one also shows that
        // the first command raised none.
        QTRY_COMPARE(m_boxes.boxes.size(), std::size_t(1));
        const QString text = m_boxes.boxes.back().text;
        // The reason is the system's, in the locale's language.
        if (m_german)
            QCOMPARE(text, QStringLiteral("Die Datei \u201e%1\u201c kann nicht ge\u00f6ffnet werden. "
                                          "Datei oder Verzeichnis nicht gefunden.")
                               .arg(missing));
        else
            QCOMPARE(text, QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(missing));
    }

    // The line operations' messages in their known forms; the names and the
    // system's reasons are kept, a message of no known form too.
    void errorMessages_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        // The English message serves as the row's name too, so a failure shows which message it
        // was.
        const auto row = [](const char* english, const char* german) {
            QTest::newRow(english) << QString::fromUtf8(english) << QString::fromUtf8(german);
        };
        row("Disk full", "Datenträger voll");
        row("Stream write error", "Fehler beim Schreiben des Datenstroms");
        row("I/O error 28", "E/A-Fehler 28");
        row("List index out of bounds (7)", "Listenindex außerhalb des gültigen Bereichs (7)");
        // The name itself contains a full stop and a space, so the reason cannot be found by
        // cutting at the first ". "; the name has to be read up to its closing quotation mark.
        row("Cannot open file \"/d/x. y\". Not a regular file",
            "Die Datei „/d/x. y“ kann nicht geöffnet werden. Keine reguläre Datei");
        // The reason is in the system's language already and must pass through as it is, while the
        // sentence around it is translated.
        row("Cannot create file \"/d/a.txt\". Keine Berechtigung",
            "Die Datei „/d/a.txt“ kann nicht erstellt werden. Keine Berechtigung");
        // Here the reason is itself a known message, so it is translated as well, in the same
        // words as in the "Disk full" row.
        row("Cannot create a temporary file in \"/tmp\". Disk full",
            "In „/tmp“ kann keine temporäre Datei erstellt werden. Datenträger voll");
        row("Unknown character set \"KOI9\"", "Unbekannter Zeichensatz „KOI9“");
        row("Something else", "Something else");
    }
    void errorMessages()
    {
        QFETCH(QString, english);
        QFETCH(QString, german);
        // In the English run each message must come back unchanged.
        QCOMPARE(ui::translatedErrorText(english), m_german ? german : english);
    }

    // Qt's own dialog, with the program's filters, speaks the language too.
    void fileDialogTexts()
    {
        QFileDialog dialog;
        ui::FileDialogRequest request;
        request.filters = ui::openDialogFilters();
        ui::configureFileDialog(dialog, request);
        QStringList shown{dialog.windowTitle()};
        // Labels and buttons can be found as children only in the dialog Qt draws itself; a native
        // dialog of the platform has no such widgets.
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            shown.append(label->text());
        for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
            shown.append(button->text());
        // This object name is given by Qt inside its dialog, not by the program. The filters are
        // entries of this box, so the labels and buttons gathered above do not include them.
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        for (int i = 0; i < types->count(); ++i)
            shown.append(types->itemText(i));
        const QStringList english{QStringLiteral("Open"),
                                  QStringLiteral("Look in:"),
                                  QStringLiteral("File &name:"),
                                  QStringLiteral("Files of type:"),
                                  QStringLiteral("&Open"),
                                  QStringLiteral("Cancel"),
                                  QStringLiteral("Text files (*.txt *.csv *.log *.tsv *.lst *.gz *.zst *.xz)"),
                                  QStringLiteral("All files (*)")};
        // One condition for both runs: in English each text must be present (true != false), in
        // German each must be gone (false != true). What stands there in German is not compared.
        for (const QString& text : english)
            QVERIFY2(shown.contains(text) != m_german, qPrintable(text));
    }

    // Every text of every translation is translated, with the same
    // placeholders and the same line breaks and spaces at its ends.
    void translationsAreComplete()
    {
        // Reads the translation sources, not the files installed for the windows, so the check is
        // the same in either language.
        const QStringList files =
            QDir(QStringLiteral(BRIMSEL_TRANSLATIONS_SOURCE_DIR)).entryList({QStringLiteral("*.ts")}, QDir::Files);
        // Without this, a wrong or empty folder would give an empty list, and the loop would pass
        // with nothing checked.
        QVERIFY(files.contains(QStringLiteral("brimsel_de.ts")));
        // One digit only: "%1" is matched, the plural marker "%n" is not.
        const QRegularExpression placeholders(QStringLiteral("%[0-9]"));
        for (const QString& name : files) {
            QFile file(QStringLiteral(BRIMSEL_TRANSLATIONS_SOURCE_DIR "/") + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QXmlStreamReader xml(&file);
            // Kept from one element to the next, because a message's source comes before its
            // translation in the file.
            QString source;
            int messages = 0;
            // atEnd() also turns true when the XML is broken, so the loop ends either way and
            // hasError() tells the two apart afterwards.
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement)
                    continue;
                if (xml.name() == QLatin1String("source")) {
                    source = xml.readElementText();
                } else if (xml.name() == QLatin1String("translation")) {
                    const bool unfinished =
                        xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
                    // A numerus message has its plural forms, each checked as one.
                    QStringList forms;
                    // Collects the text of a plain translation. For one with plural forms it picks
                    // up only what lies between them, and is then not used.
                    QString text;
                    // The read stands first in the condition, so each pass moves on. The test of
                    // atEnd() stops the loop in a file that breaks off before the closing tag.
                    while (!(xml.readNext() == QXmlStreamReader::EndElement &&
                             xml.name() == QLatin1String("translation")) &&
                           !xml.atEnd()) {
                        if (xml.isStartElement() && xml.name() == QLatin1String("numerusform"))
                            forms << xml.readElementText();
                        else if (xml.isCharacters())
                            text += xml.text();
                    }
                    // An empty translation thus becomes one empty form, which fails below; with no
                    // form at all it would be passed over unchecked.
                    if (forms.isEmpty())
                        forms << text;
                    for (const QString& translation : forms) {
                        const QString where = name + QStringLiteral(": ") + source;
                        QVERIFY2(!unfinished && !translation.isEmpty(), qPrintable(where));
                        // Lists the placeholders in sorted order, so a translation may place them
                        // differently but not lose or repeat one: "%2 of %1" and "%1 of %2" both
                        // give %1, %2.
                        auto found = [&](const QString& message) {
                            QStringList list;
                            for (const auto& match : placeholders.globalMatch(message))
                                list.append(match.captured());
                            list.sort();
                            return list;
                        };
                        QCOMPARE(found(translation), found(source));
                        // Compares yes with yes or no with no, so an ending that was added fails
                        // just as one that was lost.
                        QCOMPARE(translation.endsWith(QLatin1Char('\n')), source.endsWith(QLatin1Char('\n')));
                        QCOMPARE(translation.endsWith(QLatin1Char(' ')), source.endsWith(QLatin1Char(' ')));
                    }
                    ++messages;
                }
            }
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
            // A well-formed file without a single translation must not count as complete.
            QVERIFY(messages > 0);
        }
    }

private:
    bool m_german = false;
    // Shared by the slots and never emptied here, so counts of boxes run from the start of the
    // program.
    testsupport::RecordingBoxes m_boxes;
    testsupport::ScriptedDialogs m_dialogs;
    // Built from m_boxes, which therefore has to be declared before it: members are initialised in
    // the order of their declaration.
    ui::ErrorDisplay m_errors{m_boxes, QStringLiteral("Brimsel")};
    // Declared last, so that it would also be destroyed before the error display and the dialogs
    // it was given. Empty until initTestCase has chosen the language.
    std::unique_ptr<app::ProgramWindows> m_windows;
};

// The application object is created before initTestCase runs, which needs it to install the
// translations.
QTEST_MAIN(TranslationTest)
#include "translationtest.moc"
