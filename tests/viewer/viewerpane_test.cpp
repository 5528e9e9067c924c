// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewerpane_test.h"

#include "testfiles.h"

#include "viewer/viewerpane.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <cerrno>
#include <cstring>

using ui::ViewerPane;

namespace {

lineops::TextSettings utf8()
{
    return {"root", "UTF-8"};
}

// A shown pane of a given size, as the main window holds it.
std::unique_ptr<ViewerPane> makePane(int width = 650, int height = 400, lineops::TextSettings settings = utf8())
{
    auto pane = std::make_unique<ViewerPane>();
    pane->setTextSettings(settings);
    pane->resize(width, height);
    pane->show();
    return pane;
}

// Reads the text back through the selection, so a call replaces whatever was selected before;
// tests of the selection itself call selectedText directly.
QString shownText(ViewerPane& pane)
{
    pane.selectAll();
    return pane.selectedText();
}

} // namespace

void ViewerPaneTest::countsLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a CR LF b") << QByteArray("a\r\nb") << 2 << "a\nb";
    QTest::newRow("a CR LF b CR LF") << QByteArray("a\r\nb\r\n") << 2 << "a\nb\n";
    QTest::newRow("one more CR LF") << QByteArray("a\r\nb\r\n\r\n") << 3 << "a\nb\n\n";
    QTest::newRow("lone LF") << QByteArray("a\nb\n") << 2 << "a\nb\n";
    // A CR at the very end adds neither a row nor a shown break, while the CR between a and b does
    // break the line: two rows, shown as "a\nb".
    QTest::newRow("lone CR") << QByteArray("a\rb\r") << 2 << "a\nb";
    // LF followed by CR is two breaks, not one pair: a, an empty row and b make three rows.
    QTest::newRow("a LF CR b") << QByteArray("a\n\rb") << 3 << "a\n\nb";
    QTest::newRow("empty file") << QByteArray() << 0 << "";
    QTest::newRow("only a CR") << QByteArray("\r") << 0 << "";
    QTest::newRow("only a LF") << QByteArray("\n") << 1 << "\n";
    // The first CR ends the row of a, and the last one is dropped as in the row "lone CR", so one
    // row and one shown break remain.
    QTest::newRow("CR CR") << QByteArray("a\r\r") << 1 << "a\n";
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBFx\n") << 1 << "x\n";
    QTest::newRow("byte-order mark alone") << QByteArray("\xEF\xBB\xBF") << 0 << "";
    QTest::newRow("spaces at the end") << QByteArray("a  ") << 1 << "a  ";
}

void ViewerPaneTest::countsLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QFETCH(QString, shown);
    TestFiles files;
    auto pane = makePane();
    // The name plays no part in how the content is read.
    for (const char* name : {"text.txt", "text.log", "text"}) {
        // The same pane takes all three files, so the count and text must also come out the same
        // when content is loaded over earlier content.
        pane->showFile(files.write(name, bytes.toStdString()));
        QCOMPARE(pane->lineCount(), count);
        QCOMPARE(shownText(*pane), shown);
    }
}

void ViewerPaneTest::clearEmptiesThePane()
{
    TestFiles files;
    auto pane = makePane();
    pane->showFile(files.write("a.txt", "one\ntwo\n"));
    QCOMPARE(pane->lineCount(), 2);
    pane->clear();
    QCOMPARE(pane->lineCount(), 0);
    QCOMPARE(shownText(*pane), QString());
    pane->showFile(files.write("b.rtf", "{\\rtf1 rich\\par}"));
    QCOMPARE(pane->lineCount(), 1);
    pane->clear();
    QCOMPARE(pane->lineCount(), 0);
    // Clearing must remove the rich text view as well. The tests tell the two ways of showing a
    // file apart by whether the pane has a QTextEdit child.
    QVERIFY(!pane->findChild<QTextEdit*>());
}

void ViewerPaneTest::wrapsAtThePaneWidth()
{
    TestFiles files;
    const std::string longLine(1000, 'x');
    const std::string path = files.write("long.txt", "short\n" + longLine + "\nwords and more words\n");
    auto pane = makePane(300, 200);
    pane->showFile(path);
    const std::int64_t narrow = pane->lineCount();
    QVERIFY2(narrow > 10, qPrintable(QString::number(narrow)));
    pane->resize(900, 200);
    const std::int64_t wide = pane->lineCount();
    QVERIFY(wide < narrow);
    // The long line would need five rows even at 200 columns. This is only a loose lower bound;
    // the exact count is checked below.
    QVERIFY(wide >= 3 + 1000 / 200);

    // The rows follow the cells that fit: the long line takes ceil(1000 / columns) rows.
    const int cell = pane->fontMetrics().horizontalAdvance(QLatin1Char('M'));
    // The expected columns are the viewport width less 4 pixels, divided by the width of one M.
    // Integer division drops a cell that fits only in part. The formula has to change together
    // with the pane's margin or cell width.
    const int columns = (pane->viewport()->width() - 4) / cell;
    // The 2 is for the two short lines. Adding columns - 1 before dividing rounds up: with 120
    // columns, 1119 / 120 gives 9 rows for the long line and 11 in all.
    QCOMPARE(wide, 2 + (1000 + columns - 1) / columns);
}

void ViewerPaneTest::showsRichTextFormatted()
{
    TestFiles files;
    auto pane = makePane();
    // The file is called doc.txt, so the formatting can only come from the content being
    // recognised as RTF. The font table, the colour table and the generator group must leave no
    // text behind, and \'e9 must come out as é under code page 1252.
    pane->showFile(files.write(
        "doc.txt", "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Liberation Sans;}}{\\colortbl;\\red255\\green0\\blue0;}"
                   "{\\*\\generator Writer;}\\f0\\fs24 Plain {\\b bold} {\\cf1 red} caf\\'e9\\par\\qc centred\\par}"));
    const auto* view = pane->findChild<QTextEdit*>();
    QVERIFY(view);
    QTextDocument* document = view->document();
    QCOMPARE(document->toPlainText(), QStringLiteral("Plain bold red caf\u00E9\ncentred\n"));
    const QTextBlock first = document->begin();
    QTextCursor cursor(first);
    // QTextCursor::charFormat describes the character before the cursor. "Plain " fills positions
    // 0 to 5, so position 7 lies just after the b of "bold"; position 13 below lies after the e of
    // "red" in the same way.
    cursor.setPosition(first.position() + 7);
    QCOMPARE(cursor.charFormat().fontWeight(), int(QFont::Bold));
    cursor.setPosition(first.position() + 13);
    QCOMPARE(cursor.charFormat().foreground().color(), QColor(255, 0, 0));
    QCOMPARE(first.next().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // The closing \par leaves an empty block, seen as the last \n of the plain text above. It does
    // not count as a row, which leaves two.
    QCOMPARE(pane->lineCount(), 2);
}

void ViewerPaneTest::countsRichTextByShownRows()
{
    TestFiles files;
    std::string words;
    for (int i = 0; i < 200; ++i)
        words += "word ";
    // Two paragraphs of 200 words each, with no \par after the second, so whatever the count
    // exceeds two by comes from wrapping.
    const std::string path = files.write("doc.rtf", "{\\rtf1 " + words + "\\par " + words + "}");
    auto pane = makePane(300, 200);
    pane->showFile(path);
    const std::int64_t narrow = pane->lineCount();
    QVERIFY2(narrow > 4, qPrintable(QString::number(narrow)));
    pane->resize(900, 200);
    // QTRY_VERIFY keeps the event loop running and asks again until the count drops, so the rich
    // text may be laid out some time after the resize.
    QTRY_VERIFY(pane->lineCount() < narrow);
    QVERIFY(pane->lineCount() >= 2);
}

void ViewerPaneTest::rejectedRichTextShowsAsPlainText()
{
    TestFiles files;
    auto pane = makePane();
    // Deeper nesting than the reader takes: the bytes themselves are shown.
    const std::string deep = "{\\rtf1 " + std::string(1000, '{') + "x";
    pane->showFile(files.write("deep.rtf", deep));
    QVERIFY(!pane->findChild<QTextEdit*>());
    QCOMPARE(shownText(*pane), QString::fromStdString(deep));
    // This starts with {\rtf but has a letter where the version number belongs, so it too is shown
    // as plain text, braces included.
    pane->showFile(files.write("version.rtf", "{\\rtfx}\n"));
    QCOMPARE(shownText(*pane), QStringLiteral("{\\rtfx}\n"));
}

void ViewerPaneTest::missingFileKeepsTheText()
{
    TestFiles files;
    auto pane = makePane();
    pane->showFile(files.write("kept.txt", "kept\n"));
    // pathOf only builds the path and creates nothing, so opening this file must fail with ENOENT,
    // whose system text ends the expected message.
    const std::string missing = files.pathOf("missing.txt");
    try {
        pane->showFile(missing);
        QFAIL("no error");
    } catch (const lineops::EFOpenError& error) {
        QCOMPARE(QString::fromStdString(error.what()),
                 QString::fromStdString("Cannot open file \"" + missing + "\". " + std::strerror(ENOENT)));
    }
    // The failed load must leave both the text and the count of the file shown before, so the pane
    // may not be emptied until the new file has been opened.
    QCOMPARE(shownText(*pane), QStringLiteral("kept\n"));
    QCOMPARE(pane->lineCount(), 1);
    // An empty name gives the folder's own path with a slash at the end. Trying to show a
    // directory must raise the same exception type and again leave the pane as it was.
    QVERIFY_THROWS_EXCEPTION(lineops::EFOpenError, pane->showFile(files.pathOf("")));
    QCOMPARE(pane->lineCount(), 1);
}

void ViewerPaneTest::secondFileReplacesTheFirst()
{
    TestFiles files;
    auto pane = makePane();
    pane->showFile(files.write("first.rtf", "{\\rtf1 first\\par second\\par third}"));
    // The two \par marks separate three paragraphs, and the last one counts although no mark ends
    // it.
    QCOMPARE(pane->lineCount(), 3);
    pane->showFile(files.write("second.txt", "only\n"));
    QCOMPARE(pane->lineCount(), 1);
    QCOMPARE(shownText(*pane), QStringLiteral("only\n"));
    QVERIFY(!pane->findChild<QTextEdit*>());
    // Going back to rich text after plain text checks the switch in the other direction, with
    // selectedText now answering for the rich view.
    pane->showFile(files.write("third.rtf", "{\\rtf1 rich}"));
    QCOMPARE(shownText(*pane), QStringLiteral("rich"));
}

void ViewerPaneTest::showsNulAndUndecodableBytes_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    // The length is given because a QByteArray built from the bare literal would end at the NUL.
    // The byte is shown as the visible symbol U+2400, so it still takes up one character.
    QTest::newRow("NUL") << "UTF-8" << QByteArray("a\0b", 3) << QStringLiteral("a\u2400b");
    // FF is never valid in UTF-8, and C3 opens a two-byte sequence that the end of the file cuts
    // off; each becomes one U+FFFD. The literal is split because \xFFb would be read as a single,
    // longer hex escape.
    QTest::newRow("bad UTF-8") << "UTF-8"
                               << QByteArray("a\xFF"
                                             "b\xC3")
                               << QStringLiteral("a\uFFFDb\uFFFD");
    QTest::newRow("good UTF-8") << "UTF-8" << QByteArray("caf\xC3\xA9") << QStringLiteral("caf\u00E9");
    QTest::newRow("Latin-1") << "ISO-8859-1" << QByteArray("caf\xE9") << QStringLiteral("caf\u00E9");
    QTest::newRow("windows-1252") << "windows-1252" << QByteArray("\x80") << QStringLiteral("\u20AC");
    // A0 is not a valid character here and becomes one U+FFFD. Decoding then goes on at the very
    // next byte, so the pair 82 A0 is still read as U+3042.
    QTest::newRow("bad Shift_JIS") << "Shift_JIS" << QByteArray("a\xA0\x82\xA0") << QStringLiteral("a\uFFFD\u3042");
}

void ViewerPaneTest::showsNulAndUndecodableBytes()
{
    QFETCH(QString, charset);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    TestFiles files;
    auto pane = makePane(650, 400, {"root", charset.toStdString()});
    pane->showFile(files.write("bytes.txt", bytes.toStdString()));
    QCOMPARE(shownText(*pane), shown);
    QCOMPARE(pane->lineCount(), 1);
}

void ViewerPaneTest::unknownCharsetFailsToLoad()
{
    TestFiles files;
    // The pane is made outside the try block, so setting an unknown charset must not throw; the
    // error is expected only once a file is shown.
    auto pane = makePane(650, 400, {"root", "no-such-charset"});
    try {
        pane->showFile(files.write("a.txt", "a\n"));
        QFAIL("no error");
    } catch (const ui::EOutOfResources& error) {
        QCOMPARE(QString::fromLatin1(error.what()), QStringLiteral("Failed to Load Stream"));
    }
}

void ViewerPaneTest::keyboardSelectsAndCopies()
{
    TestFiles files;
    auto pane = makePane();
    pane->showFile(files.write("a.txt", "first line\nsecond line\n"));
    pane->setFocus();
    // After loading, the caret is at the start of the text, so one step down selects the whole
    // first line with its break. The steps below build on one another, since each extends or
    // shrinks the same selection.
    QTest::keyClick(pane.get(), Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(pane->selectedText(), QStringLiteral("first line\n"));
    QTest::keyClick(pane.get(), Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(pane->selectedText(), QStringLiteral("first line\nsecond line"));
    // One step back takes the last letter off the selection, so the clipboard must hold "lin" and
    // not the whole word, which shows that the selection is copied and not the line.
    QTest::keyClick(pane.get(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(pane.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("first line\nsecond lin"));
    QTest::keyClick(pane.get(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(pane->selectedText(), QStringLiteral("first line\nsecond line\n"));
}

void ViewerPaneTest::typingChangesNothing()
{
    TestFiles files;
    auto pane = makePane();
    pane->showFile(files.write("a.txt", "text\n"));
    pane->setFocus();
    QTest::keyClicks(pane.get(), "typed");
    QTest::keyClick(pane.get(), Qt::Key_Delete);
    QTest::keyClick(pane.get(), Qt::Key_Backspace);
    QTest::keyClick(pane.get(), Qt::Key_Return);
    QCOMPARE(shownText(*pane), QStringLiteral("text\n"));
    QCOMPARE(pane->lineCount(), 1);
}

void ViewerPaneTest::scrollsToTheEnd()
{
    TestFiles files;
    std::string lines;
    for (int i = 0; i < 5000; ++i)
        lines += "line " + std::to_string(i) + "\n";
    auto pane = makePane(400, 300);
    pane->showFile(files.write("many.txt", lines));
    QCOMPARE(pane->lineCount(), 5000);
    QScrollBar* bar = pane->verticalScrollBar();
    QVERIFY(bar->isVisible());
    pane->setFocus();
    QTest::keyClick(pane.get(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(bar->value(), bar->maximum());
    // The final line break starts no row, so the end belongs to the last row.
    QTest::keyClick(pane.get(), Qt::Key_Home, Qt::ShiftModifier);
    QCOMPARE(pane->selectedText(), QStringLiteral("line 4999\n"));
    // Without Shift the selection is dropped and the caret moves to the start of the row above,
    // where Home had put it in the last row. Selecting to the end of that row leaves out its line
    // break, unlike the selection before.
    QTest::keyClick(pane.get(), Qt::Key_Up);
    QTest::keyClick(pane.get(), Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(pane->selectedText(), QStringLiteral("line 4998"));

    // A short file needs no scroll bar.
    pane->showFile(files.write("short.txt", "one\n"));
    QVERIFY(!bar->isVisible());
}

void ViewerPaneTest::stepsOverCharactersAcrossRows()
{
    // Two-byte characters over several wrapped rows: every step is one character.
    TestFiles files;
    QString line;
    // Runs through the twenty letters U+00E0 to U+00F3, each two bytes in UTF-8. A step that moved
    // by bytes would split a letter and spoil the comparison.
    for (int i = 0; i < 150; ++i)
        line += QChar(u'\u00E0' + i % 20);
    auto pane = makePane(200, 300);
    pane->showFile(files.write("wide.txt", line.toStdString() + "\nx"));
    QVERIFY(pane->lineCount() > 5);
    pane->setFocus();
    QTest::keyClick(pane.get(), Qt::Key_End, Qt::ControlModifier);
    // Sixty steps take in the x, the line break and 58 letters: i = 1 expects "x", i = 2 expects
    // "\nx". With more than five rows for the text, that many steps also cross a wrapped row's
    // start.
    for (int i = 1; i <= 60; ++i) {
        QTest::keyClick(pane.get(), Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(pane->selectedText(), (line + QStringLiteral("\nx")).right(i));
    }
    // The way back shrinks the selection by one character a step, from 59 down to nothing, over
    // the same row borders.
    for (int i = 59; i >= 0; --i) {
        QTest::keyClick(pane.get(), Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(pane->selectedText(), (line + QStringLiteral("\nx")).right(i));
    }
}

// A text of several megabytes, in the middle of it, made narrower and wider:
// what the pane draws at once is what it draws once its rows are all laid out
// again, the top row still holds the same text, and the count is that of a
// pane that had the new width from the start. Dragging back to the first
// width gives the first count again.
void ViewerPaneTest::drawsALargeTextAtOnceWhenTheWidthChanges()
{
    TestFiles files;
    std::string text;
    // Adds lines until the text reaches 6 MiB. Their length varies with i % 97, so lines wrap into
    // different numbers of rows and a count based on one average length would not match.
    for (int i = 0; text.size() < (std::size_t{6} << 20); ++i)
        text += "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), 'w') + " end\n";
    const std::string path = files.write("large.txt", text);
    auto pane = makePane(500, 300);
    pane->showFile(path);
    const std::int64_t firstCount = pane->lineCount();
    QScrollBar* bar = pane->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);

    for (const int width : {380, 460, 640}) {
        pane->resize(width, 300);
        // This picture has to be taken before lineCount is called: the count covers all rows at
        // the new width, and the second picture shows the pane after that.
        const QImage atOnce = pane->viewport()->grab().toImage();
        const std::int64_t count = pane->lineCount();
        const QImage settled = pane->viewport()->grab().toImage();
        QVERIFY2(atOnce == settled, qPrintable(QStringLiteral("width %1").arg(width)));
        auto fresh = makePane(width, 300);
        fresh->showFile(path);
        QCOMPARE(count, fresh->lineCount());
        // The top row's index changes with the width, so only its rough place is checked: for a
        // maximum of 90000 the value must lie between 30000 and 60000. It is polled because the
        // bar may settle later.
        QTRY_VERIFY2(bar->maximum() > 0 && bar->value() > bar->maximum() / 3 && bar->value() < bar->maximum() * 2 / 3,
                     qPrintable(QStringLiteral("%1 of %2").arg(bar->value()).arg(bar->maximum())));
    }
    // Two resizes with nothing read in between: the count must be that of the last width, with
    // nothing left over from 420.
    pane->resize(420, 300);
    pane->resize(500, 300);
    QCOMPARE(pane->lineCount(), firstCount);

    // Scrolled to the end before the rows are all laid out: the end it is.
    pane->resize(600, 300);
    bar->setValue(bar->maximum());
    // The maximum may still change while rows are laid out, so value and maximum are both read
    // again until they agree.
    QTRY_COMPARE(bar->value(), bar->maximum());
    pane->setFocus();
    QTest::keyClick(pane.get(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(pane.get(), Qt::Key_Home, Qt::ShiftModifier);
    // The last line may be wrapped at this width, and Home goes only to the start of its last row,
    // so just the ending is compared.
    QVERIFY(pane->selectedText().endsWith(QStringLiteral(" end\n")));
    QCOMPARE(bar->value(), bar->maximum());
}
