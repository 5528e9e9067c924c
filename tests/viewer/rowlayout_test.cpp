// SPDX-License-Identifier: GPL-3.0-or-later
#include "rowlayout_test.h"

#include "charsetdecoder.h"
#include "plaintextlayout.h"

#include "lineops/lines.h"

#include <QTest>

#include <cstring>
#include <random>

using ui::CharsetDecoder;
using ui::PlainText;
using ui::RowIndex;

namespace {

// Copies exactly the bytes of the view, NULs included, and adds no terminator.
lineops::ByteBlock blockOf(std::string_view bytes)
{
    lineops::ByteBlock block(bytes.size());
    std::memcpy(block.data(), bytes.data(), bytes.size());
    return block;
}

// The rule written plainly over whole lines: the start offset of every row.
std::vector<std::uint64_t> modelRowStarts(std::string_view all, const std::string& charset, int columns)
{
    // A UTF-8 mark at the start is left out of the first row whatever the charset, but offsets
    // still count from the start of the text, so the first row then begins at 3.
    std::uint64_t begin = all.starts_with(lineops::kUtf8Bom) ? 3 : 0;
    std::uint64_t end = all.size();
    // A carriage return as the very last byte counts as part of a line break, not as a character
    // of the last line.
    if (end > begin && all[end - 1] == '\r')
        --end;
    const CharsetDecoder decoder(charset);
    std::vector<std::uint64_t> starts;
    std::vector<ui::DecodedChar> chars;
    lineops::forEachLine(all.substr(begin, end - begin), [&](std::string_view line, std::uint64_t offset) {
        const std::uint64_t lineStart = begin + offset;
        decoder.decode(line, true, chars);
        std::size_t s = 0;
        // Runs at least once, so an empty line still gets a row.
        do {
            starts.push_back(lineStart + (s < chars.size() ? chars[s].offset : line.size()));
            int column = 0;
            std::size_t lastSpace = SIZE_MAX;
            std::size_t next = chars.size();
            for (std::size_t i = s; i < chars.size(); ++i) {
                const bool space = chars[i].code == ' ' || chars[i].code == '\t';
                // A tab reaches to the next tab stop counted from the start of the row, not of the
                // line, so its width depends on where the row was cut.
                const int width =
                    chars[i].code == '\t' ? ui::kTabCells - column % ui::kTabCells : ui::charCells(chars[i].code);
                if (column + width > columns) {
                    // A space or tab that does not fit hangs past the edge and stays on this row:
                    // "aaa bbb" in 3 columns gives "aaa " and "bbb", starting at 0 and 4.
                    if (space)
                        lastSpace = i;
                    // Cuts after the last space, or before the character that does not fit if the
                    // row has none: "aaaaaaa" in 3 columns starts rows at 0, 3 and 6. The s + 1
                    // makes a row take at least one character; without it a two-cell character in
                    // one column would loop for ever.
                    next = lastSpace != SIZE_MAX ? lastSpace + 1 : std::max(i, s + 1);
                    break;
                }
                if (space)
                    lastSpace = i;
                column += width;
            }
            s = next;
        } while (s < chars.size());
    });
    return starts;
}

std::vector<std::uint64_t> rowStarts(const PlainText& text, const RowIndex& index)
{
    std::vector<std::uint64_t> starts;
    for (std::int64_t row = 0; row < index.rowCount(); ++row)
        starts.push_back(index.rowStart(text, row));
    return starts;
}

// Compares the start of every row, not just their number, as two wrong cuts can still give the
// right count. QFAIL leaves only this function, so a caller that loops must check for the failure
// itself.
void compareWithModel(const std::string& bytes, const std::string& charset, int columns)
{
    const PlainText text(blockOf(bytes), CharsetDecoder(charset));
    const RowIndex index(text, columns);
    const std::vector<std::uint64_t> expected = modelRowStarts(bytes, charset, columns);
    const std::vector<std::uint64_t> actual = rowStarts(text, index);
    if (actual != expected) {
        // Percent-encoding keeps control and invalid bytes readable in the message.
        QString detail = QStringLiteral("columns %1, text %2\nexpected")
                             .arg(columns)
                             .arg(QString::fromLatin1(QByteArray::fromStdString(bytes).toPercentEncoding()));
        for (auto s : expected)
            detail += QStringLiteral(" %1").arg(s);
        detail += QStringLiteral("\nactual  ");
        for (auto s : actual)
            detail += QStringLiteral(" %1").arg(s);
        QFAIL(qPrintable(detail));
    }
}

} // namespace

void RowLayoutTest::wrapsLikeTheModel_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("columns");
    // Counted by hand, so that a mistake shared by the model and the index still shows.
    QTest::addColumn<int>("rows");
    QTest::newRow("short line") << QByteArray("abc") << 10 << 1;
    QTest::newRow("exactly full") << QByteArray("abcd\r\nefgh") << 4 << 2;
    QTest::newRow("hard wrap") << QByteArray("aaaaaaa") << 3 << 3;
    QTest::newRow("wrap at space") << QByteArray("aaa bbb") << 4 << 2;
    QTest::newRow("space hangs at edge") << QByteArray("aaa bbb") << 3 << 2;
    // The hanging space must not open a row of its own before the line break.
    QTest::newRow("hanging space before break") << QByteArray("abc \nx") << 3 << 2;
    QTest::newRow("tab takes cells") << QByteArray("\tabcdef") << 10 << 2;
    QTest::newRow("tab wider than row") << QByteArray("\tx") << 4 << 2;
    QTest::newRow("multibyte counts one cell") << QByteArray("\xC3\xA9\xC3\xA9\xC3\xA9") << 3 << 1;
    QTest::newRow("multibyte wraps by cells") << QByteArray("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9") << 3 << 2;
    QTest::newRow("wide takes two cells") << QByteArray("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E: 1") << 6 << 2;
    QTest::newRow("wide in one column") << QByteArray("\xE6\x97\xA5\xE6\x9C\xAC") << 1 << 2;
    // The literal is split because "a" is a hex digit and would be read as part of the escape
    // before it; the "e" in the next case needs the same.
    QTest::newRow("full-width letters") << QByteArray("\xEF\xBC\xA1\xEF\xBC\xA2"
                                                      "a")
                                        << 4 << 2;
    QTest::newRow("combining marks take none") << QByteArray("e\xCC\x81"
                                                             "e\xCC\x81"
                                                             "e\xCC\x81")
                                               << 3 << 1;
    // The mark takes no cells, so it still fits when a, b and e have filled the three columns; x
    // is what wraps.
    QTest::newRow("a mark stays with its letter") << QByteArray("abe\xCC\x81x") << 3 << 2;
    QTest::newRow("empty lines") << QByteArray("\n\n\n") << 5 << 3;
    // Rows "a", "b ", "c" and "d": the space hangs after the b.
    QTest::newRow("one column") << QByteArray("ab cd") << 1 << 4;
}

void RowLayoutTest::wrapsLikeTheModel()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, columns);
    QFETCH(int, rows);
    const std::string text = bytes.toStdString();
    const PlainText plain(blockOf(text), CharsetDecoder("UTF-8"));
    QCOMPARE(RowIndex(plain, columns).rowCount(), rows);
    compareWithModel(text, "UTF-8", columns);
}

void RowLayoutTest::randomTextsMatchTheModel_data()
{
    QTest::addColumn<QString>("charset");
    QTest::newRow("UTF-8") << QStringLiteral("UTF-8");
    QTest::newRow("ISO-8859-1") << QStringLiteral("ISO-8859-1");
    QTest::newRow("Shift_JIS") << QStringLiteral("Shift_JIS");
}

void RowLayoutTest::randomTextsMatchTheModel()
{
    QFETCH(QString, charset);
    // Holds bytes that are broken text in some of the charsets: \x82\xA0 is one character in
    // Shift_JIS but invalid in UTF-8. The byte-order mark can land at the start or in the middle.
    // NUL is built by count, as the literal "\0" would give an empty string.
    static const std::vector<std::string> pieces{"a",
                                                 "b",
                                                 "word",
                                                 " ",
                                                 " ",
                                                 "\t",
                                                 "\r",
                                                 "\n",
                                                 "\r\n",
                                                 "\xC3\xA9",
                                                 "\xE2\x82\xAC",
                                                 "\xE6\x97\xA5",
                                                 "\xCC\x81",
                                                 "\xFF",
                                                 std::string(1, '\0'),
                                                 "\x82\xA0",
                                                 "\xEF\xBB\xBF"};
    // A fixed seed, and remainders in place of a standard distribution, whose results differ
    // between libraries, give the same texts on each run, so a failure can be repeated.
    std::mt19937 random(20261214);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 60);
        for (int i = 0; i < length; ++i)
            text += pieces[random() % pieces.size()];
        // From 1 to 12 columns.
        const int columns = 1 + static_cast<int>(random() % 12);
        compareWithModel(text, charset.toStdString(), columns);
        // Ends at the first mismatch, which would otherwise be followed by up to thousands more.
        if (QTest::currentTestFailed())
            return;
    }
}

void RowLayoutTest::findsRowsOfLongTexts()
{
    // Far more rows than one index mark covers, with wrapped and empty lines.
    std::string bytes;
    // Lengths run from 0 to 36, so at 10 columns a line takes from one row to four (10, 10, 10 and
    // 6).
    for (int i = 0; i < 3000; ++i)
        bytes += std::string(static_cast<std::size_t>(i % 37), 'x') + (i % 5 == 0 ? "\r\n" : "\n");
    const PlainText text(blockOf(bytes), CharsetDecoder("UTF-8"));
    const RowIndex index(text, 10);
    // Makes sure the lookups below have to cross several marks.
    QVERIFY(index.rowCount() > 3 * RowIndex::kRowsPerMark);
    const std::vector<std::uint64_t> starts = rowStarts(text, index);
    QCOMPARE(starts, modelRowStarts(bytes, "UTF-8", 10));
    for (std::int64_t row = 0; row < index.rowCount(); row += 7) {
        const auto start = starts[static_cast<std::size_t>(row)];
        QCOMPARE(index.rowOfOffset(text, start), row);
        // The byte just before the next row must still be found in this one; together with the
        // start, this tests both edges of the row.
        QCOMPARE(index.rowOfOffset(text, text.rowAt(start, 10).next - 1), row);
    }
    // The end of the text lies past the last byte and still belongs to the last row.
    QCOMPARE(index.rowOfOffset(text, text.end()), index.rowCount() - 1);
}
