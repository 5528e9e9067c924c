/*
 * Feeds short RTF strings to rtf::read and checks the document it returns, parsing afresh for each
 * case. Two tests run once per row of the table built by the slot of the same name ending in
 * _data: one compares the text flattened by textOf, the other expects an empty optional. The
 * column names there must match the names given to QFETCH. The other two tests follow formats run
 * by run and layout paragraph by paragraph, and a test that looks inside a document first checks
 * that there is one.
 */
#include "rtfreader_test.h"

#include "rtf/rtfdocument.h"

#include <QTest>

namespace {

// The paragraphs' text, joined by "|".
QString textOf(const rtf::Document& document)
{
    QStringList paragraphs;
    for (const rtf::Paragraph& paragraph : document.paragraphs) {
        QString text;
        // The length is passed on, so a run is taken whole even if it holds a NUL.
        for (const rtf::Run& run : paragraph.runs)
            text += QString::fromUtf16(run.text.data(), static_cast<qsizetype>(run.text.size()));
        paragraphs << text;
    }
    return paragraphs.join(QLatin1Char('|'));
}

} // namespace

void RtfReaderTest::readsText_data()
{
    QTest::addColumn<QByteArray>("rtf");
    // Plain literals streamed into this column are turned into QStrings by Qt Test, so both kinds
    // of literal can be used below.
    QTest::addColumn<QString>("text");
    QTest::newRow("paragraphs") << QByteArray("{\\rtf1 Hello\\par World}") << "Hello|World";
    // A \par ends one paragraph and opens the next, even when nothing follows.
    QTest::newRow("final break") << QByteArray("{\\rtf1 a\\par}") << "a|";
    QTest::newRow("line and tab") << QByteArray("{\\rtf1 a\\line b\\tab c}") << QStringLiteral("a\u2028b\tc");
    QTest::newRow("escaped symbols") << QByteArray("{\\rtf1 \\\\ \\{ \\} a\\~b}") << QStringLiteral("\\ { } a\u00A0b");
    QTest::newRow("source line breaks ignored") << QByteArray("{\\rtf1 ab\r\ncd}") << "abcd";
    QTest::newRow("backslash line break") << QByteArray("{\\rtf1 ab\\\ncd}") << "ab|cd";
    QTest::newRow("ansi code page") << QByteArray("{\\rtf1\\ansi\\ansicpg1252 caf\\'e9}") << QStringLiteral("caf\u00E9");
    QTest::newRow("cyrillic code page") << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'e9}") << QStringLiteral("\u0439");
    // The two escapes are the two bytes of one character, so bytes have to be gathered before they
    // are decoded.
    QTest::newRow("double-byte code page") << QByteArray("{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0}") << QStringLiteral("\u3042");
    QTest::newRow("font charset") << QByteArray("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f1\\fcharset204 Arial;}}\\f1 \\'e9}") << QStringLiteral("\u0439");
    QTest::newRow("unicode with fallback") << QByteArray("{\\rtf1 \\u8364?x}") << QStringLiteral("\u20ACx");
    QTest::newRow("unicode skip count") << QByteArray("{\\rtf1\\uc2 \\u8364\\'80\\'80x}") << QStringLiteral("\u20ACx");
    QTest::newRow("unicode no fallback") << QByteArray("{\\rtf1\\uc0 \\u8364 x}") << QStringLiteral("\u20ACx");
    // Values above 32767 are written as negative 16-bit numbers: 65536 - 4064 = 61472, which is
    // 0xF020.
    QTest::newRow("negative unicode") << QByteArray("{\\rtf1 \\u-4064?}") << QStringLiteral("\uF020");
    QTest::newRow("ignorable destination") << QByteArray("{\\rtf1 {\\*\\generator Writer 1.0;}text}") << "text";
    QTest::newRow("unknown words") << QByteArray("{\\rtf1 \\foo12 \\bar x\\baz-3 y}") << "xy";
    QTest::newRow("picture") << QByteArray("{\\rtf1 a{\\pict\\pngblip 89504e47}b}") << "ab";
    QTest::newRow("object") << QByteArray("{\\rtf1 a{\\object{\\objdata 0102}}b}") << "ab";
    QTest::newRow("info") << QByteArray("{\\rtf1 {\\info{\\title T}{\\author A}}body}") << "body";
    QTest::newRow("style sheet") << QByteArray("{\\rtf1 {\\stylesheet{\\s0 Normal;}}body}") << "body";
    QTest::newRow("tables") << QByteArray("{\\rtf1 {\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}body}") << "body";
    // The six bytes after the space, }{\}{x, are data; the next brace closes the picture and b is
    // text again. Counting braces inside the data would go wrong.
    QTest::newRow("binary data") << QByteArray("{\\rtf1 a{\\pict\\bin6 }{\\}{x}b}") << "ab";
    QTest::newRow("binary data in text") << QByteArray("{\\rtf1 a\\bin3 {}}b}") << "ab";
    // Groups still open at the end of the input are accepted, and their text is kept.
    QTest::newRow("unterminated groups") << QByteArray("{\\rtf1 a{\\b b{\\i c") << "abc";
    QTest::newRow("text after the end") << QByteArray("{\\rtf1 a}trailing") << "a";
    // An escape with one hex digit left gives no character, and the text before it stands.
    QTest::newRow("cut escape") << QByteArray("{\\rtf1 a\\'4") << "a";
    QTest::newRow("named symbols") << QByteArray("{\\rtf1 \\emdash\\lquote x\\rquote}") << QStringLiteral("\u2014\u2018x\u2019");
    // The instruction is marked ignorable by \* and stays hidden; only the result is text.
    QTest::newRow("field result shown") << QByteArray("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}}") << "link";
}

void RtfReaderTest::readsText()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    const std::optional<rtf::Document> document = rtf::read(std::string_view(rtf.constData(), static_cast<std::size_t>(rtf.size())));
    QVERIFY(document);
    QCOMPARE(textOf(*document), text);
}

void RtfReaderTest::refusesWhatIsNotRtf_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain text") << QByteArray("hello");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no version") << QByteArray("{\\rtfx}");
    QTest::newRow("leading space") << QByteArray(" {\\rtf1 a}");
    // Goes past the limit by a margin, so the case does not depend on whether the outermost group
    // is counted.
    QTest::newRow("too deep") << QByteArray("{\\rtf1 ") + QByteArray(rtf::kMaxNesting + 5, '{');
}

void RtfReaderTest::refusesWhatIsNotRtf()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!rtf::read(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

void RtfReaderTest::readsFormats()
{
    const auto document = rtf::read(
        "{\\rtf1{\\fonttbl{\\f0\\froman Times;}{\\f1 Courier;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
        "\\f0\\fs20 n{\\b b\\i bi}{\\ul u\\ulnone x}{\\strike s}{\\f1\\fs40\\cf1\\highlight2 c}\\b0 \\plain p}");
    QVERIFY(document);
    QCOMPARE(document->fonts.at(0).name, std::string("Times"));
    QCOMPARE(document->fonts.at(1).name, std::string("Courier"));
    QCOMPARE(document->colors.size(), std::size_t(3));
    QVERIFY(document->colors[0].automatic);
    QCOMPARE(document->colors[1].red, 255);
    QCOMPARE(document->colors[2].blue, 255);
    const auto& runs = document->paragraphs.at(0).runs;
    QCOMPARE(runs.size(), std::size_t(8));
    QCOMPARE(runs[0].format.halfPoints, 20);
    QVERIFY(runs[1].format.bold && !runs[1].format.italic);
    QVERIFY(runs[2].format.bold && runs[2].format.italic);
    QVERIFY(runs[3].format.underline);
    QVERIFY(!runs[4].format.underline);
    QVERIFY(runs[5].format.strike);
    QCOMPARE(runs[6].format.font, 1);
    QCOMPARE(runs[6].format.halfPoints, 40);
    QCOMPARE(runs[6].format.color, 1);
    QCOMPARE(runs[6].format.background, 2);
    // Font 0 and size 20 still hold outside the groups here; \plain drops them, and with no \deff
    // the format equals a fresh one.
    QVERIFY(runs[7].format == rtf::CharFormat{});

    const auto withDefault = rtf::read("{\\rtf1\\deff1{\\fonttbl{\\f1 Times;}}a\\f2 b\\plain c}");
    QVERIFY(withDefault);
    const auto& defaultRuns = withDefault->paragraphs.at(0).runs;
    QCOMPARE(defaultRuns.size(), std::size_t(3));
    // The text before any \f has font 1 from \deff1, not from a word of its own.
    QCOMPARE(defaultRuns[0].format.font, 1);
    QCOMPARE(defaultRuns[1].format.font, 2);
    QCOMPARE(defaultRuns[2].format.font, 1);
}

void RtfReaderTest::readsParagraphLayout()
{
    // Gives the paragraphs a, b, cd and e. The layout carries over \par, so b is centred like a,
    // until \pard resets it.
    const auto document = rtf::read("{\\rtf1 \\qc\\li720\\ri360\\fi-360 a\\par b\\par\\pard c{\\qr d\\par}e}");
    QVERIFY(document);
    const auto& paragraphs = document->paragraphs;
    QCOMPARE(paragraphs.size(), std::size_t(4));
    QVERIFY(paragraphs[0].alignment == rtf::Alignment::Center);
    QCOMPARE(paragraphs[0].leftIndent, 720);
    QCOMPARE(paragraphs[0].rightIndent, 360);
    QCOMPARE(paragraphs[0].firstIndent, -360);
    QVERIFY(paragraphs[1].alignment == rtf::Alignment::Center);
    QVERIFY(paragraphs[2].alignment == rtf::Alignment::Right);
    QCOMPARE(paragraphs[2].leftIndent, 0);
    // The brace after d ended the group, so \qr no longer holds and e has the left alignment that
    // \pard set.
    QVERIFY(paragraphs[3].alignment == rtf::Alignment::Left);
}
