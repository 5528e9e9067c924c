// SPDX-License-Identifier: GPL-3.0-or-later
// The RTF reader on small documents: the text it reads, what it refuses, the
// character formats and the paragraph layout.
#include "rtf/rtfdocument.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace {

// The paragraphs' text, joined by "|".
std::u16string textOf(const rtf::Document& document)
{
    std::u16string text;
    for (std::size_t i = 0; i < document.paragraphs.size(); ++i) {
        // The bar goes between paragraphs, so a trailing bar means an empty last paragraph: "a"
        // followed by nothing gives "a|". No paragraphs and a single empty one both give an empty
        // string.
        if (i > 0)
            text += u'|';
        for (const rtf::Run& run : document.paragraphs[i].runs)
            text += run.text;
    }
    return text;
}

// One input and the text it must give. Both views point into string literals, which last for the
// whole run; a view made from a literal stops at its first NUL, so input holding one would need an
// explicit length.
struct TextCase {
    const char* name;
    std::string_view rtf;
    std::u16string_view text;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside TextCase.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

// A case's name as a test name: letters and digits, the rest as "_".
template <typename Case>
std::string nameOf(const ::testing::TestParamInfo<Case>& info)
{
    // GoogleTest wants parameter names unique within a suite: "double-byte code page" becomes
    // "double_byte_code_page", and two names that differ only in punctuation would clash.
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Where a case hides data, visible text follows it, so the case fails both when the data leaks
// into the text and when the reader loses its place. In "binary data in text", \bin3 takes the
// three bytes {}} as data; read as groups they would end the document before the b.
const TextCase kTextCases[] = {
    {"paragraphs", "{\\rtf1 Hello\\par World}", u"Hello|World"},
    {"final break", "{\\rtf1 a\\par}", u"a|"},
    {"line and tab", "{\\rtf1 a\\line b\\tab c}", u"a\u2028b\tc"},
    {"escaped symbols", "{\\rtf1 \\\\ \\{ \\} a\\~b}", u"\\ { } a\u00A0b"},
    {"source line breaks ignored", "{\\rtf1 ab\r\ncd}", u"abcd"},
    {"backslash line break", "{\\rtf1 ab\\\ncd}", u"ab|cd"},
    {"ansi code page", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9}", u"caf\u00E9"},
    {"cyrillic code page", "{\\rtf1\\ansi\\ansicpg1251 \\'e9}", u"\u0439"},
    {"double-byte code page", "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0}", u"\u3042"},
    {"font charset", "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f1\\fcharset204 Arial;}}\\f1 \\'e9}", u"\u0439"},
    {"unicode with fallback", "{\\rtf1 \\u8364?x}", u"\u20ACx"},
    {"unicode skip count", "{\\rtf1\\uc2 \\u8364\\'80\\'80x}", u"\u20ACx"},
    {"unicode no fallback", "{\\rtf1\\uc0 \\u8364 x}", u"\u20ACx"},
    {"negative unicode", "{\\rtf1 \\u-4064?}", u"\uF020"},
    {"ignorable destination", "{\\rtf1 {\\*\\generator Writer 1.0;}text}", u"text"},
    {"unknown words", "{\\rtf1 \\foo12 \\bar x\\baz-3 y}", u"xy"},
    {"picture", "{\\rtf1 a{\\pict\\pngblip 89504e47}b}", u"ab"},
    {"object", "{\\rtf1 a{\\object{\\objdata 0102}}b}", u"ab"},
    {"info", "{\\rtf1 {\\info{\\title T}{\\author A}}body}", u"body"},
    {"style sheet", "{\\rtf1 {\\stylesheet{\\s0 Normal;}}body}", u"body"},
    {"tables", "{\\rtf1 {\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}body}", u"body"},
    {"binary data", "{\\rtf1 a{\\pict\\bin6 }{\\}{x}b}", u"ab"},
    {"binary data in text", "{\\rtf1 a\\bin3 {}}b}", u"ab"},
    {"unterminated groups", "{\\rtf1 a{\\b b{\\i c", u"abc"},
    {"text after the end", "{\\rtf1 a}trailing", u"a"},
    {"cut escape", "{\\rtf1 a\\'4", u"a"},
    {"named symbols", "{\\rtf1 \\emdash\\lquote x\\rquote}", u"\u2014\u2018x\u2019"},
    {"field result shown", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}}", u"link"},
};

class ReadsText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReadsText, AsTheParagraphsSay)
{
    const std::optional<rtf::Document> document = rtf::read(GetParam().rtf);
    ASSERT_TRUE(document);
    EXPECT_EQ(textOf(*document), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(RtfReader, ReadsText, ::testing::ValuesIn(kTextCases), nameOf<TextCase>);

struct RefusedCase {
    const char* name;
    // Owned, unlike the view in TextCase, because one case is put together at run time and a view
    // of that temporary would dangle.
    std::string bytes;
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

// "too deep" opens kMaxNesting + 5 groups inside the first and closes none. The missing braces are
// not what gets it refused, since "unterminated groups" above is read; the depth is.
const RefusedCase kRefusedCases[] = {
    {"plain text", "hello"},
    {"empty", ""},
    {"no version", "{\\rtfx}"},
    {"leading space", " {\\rtf1 a}"},
    {"too deep", "{\\rtf1 " + std::string(rtf::kMaxNesting + 5, '{')},
};

class RefusesWhatIsNotRtf : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusesWhatIsNotRtf, AndGivesNothing)
{
    EXPECT_FALSE(rtf::read(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(RtfReader, RefusesWhatIsNotRtf, ::testing::ValuesIn(kRefusedCases), nameOf<RefusedCase>);

TEST(RtfReader, ReadsFormats)
{
    const auto document = rtf::read(
        "{\\rtf1{\\fonttbl{\\f0\\froman Times;}{\\f1 Courier;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
        "\\f0\\fs20 n{\\b b\\i bi}{\\ul u\\ulnone x}{\\strike s}{\\f1\\fs40\\cf1\\highlight2 c}\\b0 \\plain p}");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->fonts.at(0).name, "Times");
    EXPECT_EQ(document->fonts.at(1).name, "Courier");
    // The colour table's leading semicolon makes an entry without components, the automatic colour
    // at index 0. Red and blue therefore sit at 1 and 2, the numbers \cf1 and \highlight2 use.
    ASSERT_EQ(document->colors.size(), 3u);
    EXPECT_TRUE(document->colors[0].automatic);
    EXPECT_EQ(document->colors[1].red, 255);
    EXPECT_EQ(document->colors[2].blue, 255);
    const auto& runs = document->paragraphs.at(0).runs;
    // Each change of format that reaches text starts a run: n, b, bi, u, x, s, c, p. \b0 adds
    // none, as \plain follows before any text.
    ASSERT_EQ(runs.size(), 8u);
    EXPECT_EQ(runs[0].format.halfPoints, 20);
    EXPECT_TRUE(runs[1].format.bold && !runs[1].format.italic);
    EXPECT_TRUE(runs[2].format.bold && runs[2].format.italic);
    EXPECT_TRUE(runs[3].format.underline);
    EXPECT_FALSE(runs[4].format.underline);
    EXPECT_TRUE(runs[5].format.strike);
    EXPECT_EQ(runs[6].format.font, 1);
    EXPECT_EQ(runs[6].format.halfPoints, 40);
    EXPECT_EQ(runs[6].format.color, 1);
    EXPECT_EQ(runs[6].format.background, 2);
    EXPECT_TRUE(runs[7].format == rtf::CharFormat{});

    // \deff1 gives font 1 to text that comes before any \f, and \plain goes back to it. Font 2 is
    // not in the table, yet its run keeps the number.
    const auto withDefault = rtf::read("{\\rtf1\\deff1{\\fonttbl{\\f1 Times;}}a\\f2 b\\plain c}");
    ASSERT_TRUE(withDefault);
    const auto& defaultRuns = withDefault->paragraphs.at(0).runs;
    ASSERT_EQ(defaultRuns.size(), 3u);
    EXPECT_EQ(defaultRuns[0].format.font, 1);
    EXPECT_EQ(defaultRuns[1].format.font, 2);
    EXPECT_EQ(defaultRuns[2].format.font, 1);
}

TEST(RtfReader, ReadsParagraphLayout)
{
    const auto document = rtf::read("{\\rtf1 \\qc\\li720\\ri360\\fi-360 a\\par b\\par\\pard c{\\qr d\\par}e}");
    ASSERT_TRUE(document);
    const auto& paragraphs = document->paragraphs;
    ASSERT_EQ(paragraphs.size(), 4u);
    EXPECT_TRUE(paragraphs[0].alignment == rtf::Alignment::Center);
    EXPECT_EQ(paragraphs[0].leftIndent, 720);
    EXPECT_EQ(paragraphs[0].rightIndent, 360);
    EXPECT_EQ(paragraphs[0].firstIndent, -360);
    EXPECT_TRUE(paragraphs[1].alignment == rtf::Alignment::Center);
    // The third paragraph is "cd": c was read before \qr, but the \par that ends it stands inside
    // the group, so right alignment holds for the whole paragraph.
    EXPECT_TRUE(paragraphs[2].alignment == rtf::Alignment::Right);
    EXPECT_EQ(paragraphs[2].leftIndent, 0);
    EXPECT_TRUE(paragraphs[3].alignment == rtf::Alignment::Left);
}

} // namespace
