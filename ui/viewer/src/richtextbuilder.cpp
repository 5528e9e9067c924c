// SPDX-License-Identifier: GPL-3.0-or-later
#include "richtextbuilder.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace ui {
namespace {

// Twips to the document's pixels at 96 dots per inch.
qreal pixelsOfTwips(int twips)
{
    // An inch is 1440 twips or 96 pixels, so 15 twips make one pixel: an indent of 720 twips
    // becomes 48. Dividing by a floating-point number keeps fractions of a pixel.
    return twips / 15.0;
}

Qt::Alignment alignmentOf(rtf::Alignment alignment)
{
    switch (alignment) {
    case rtf::Alignment::Center: return Qt::AlignHCenter;
    case rtf::Alignment::Right: return Qt::AlignRight;
    case rtf::Alignment::Justify: return Qt::AlignJustify;
    case rtf::Alignment::Left: break;
    }
    return Qt::AlignLeft;
}

const rtf::Color* colorAt(const rtf::Document& document, int index)
{
    // Index 0 counts as no colour, just like a negative index or one past the table, so entry 0 is
    // never read.
    if (index <= 0 || index >= static_cast<int>(document.colors.size()))
        return nullptr;
    const rtf::Color& color = document.colors[static_cast<std::size_t>(index)];
    // An automatic entry also gives nullptr, and the caller then leaves that colour unset. The
    // pointer refers into `document.colors`, so it must not outlive the document.
    return color.automatic ? nullptr : &color;
}

QTextCharFormat charFormatOf(const rtf::Document& document, const rtf::CharFormat& format, const QFont& baseFace)
{
    QTextCharFormat result;
    const auto font = document.fonts.find(format.font);
    // A font number missing from the table and a font with an empty name both fall back to the
    // base face's family.
    if (font != document.fonts.end() && !font->second.name.empty())
        result.setFontFamilies(
            {QString::fromLatin1(font->second.name.data(), static_cast<qsizetype>(font->second.name.size()))
                 .trimmed()});
    else
        result.setFontFamilies({baseFace.family()});
    // Sizes come in half points, so 21 gives 10.5 points.
    result.setFontPointSize(format.halfPoints / 2.0);
    result.setFontWeight(format.bold ? QFont::Bold : QFont::Normal);
    result.setFontItalic(format.italic);
    result.setFontUnderline(format.underline);
    result.setFontStrikeOut(format.strike);
    if (const rtf::Color* color = colorAt(document, format.color))
        result.setForeground(QColor(color->red, color->green, color->blue));
    if (const rtf::Color* color = colorAt(document, format.background))
        result.setBackground(QColor(color->red, color->green, color->blue));
    return result;
}

QTextBlockFormat blockFormatOf(const rtf::Paragraph& paragraph)
{
    QTextBlockFormat result;
    result.setAlignment(alignmentOf(paragraph.alignment));
    // Negative side indents are cut to 0, while the first line's indent below keeps its sign, so a
    // hanging first line stays possible.
    result.setLeftMargin(pixelsOfTwips(std::max(paragraph.leftIndent, 0)));
    result.setRightMargin(pixelsOfTwips(std::max(paragraph.rightIndent, 0)));
    result.setTextIndent(pixelsOfTwips(paragraph.firstIndent));
    return result;
}

} // namespace

std::unique_ptr<QTextDocument> buildRichDocument(const rtf::Document& document, const QFont& baseFace)
{
    auto result = std::make_unique<QTextDocument>();
    result->setDefaultFont(baseFace);
    result->setDocumentMargin(2);
    QTextCursor cursor(result.get());
    bool first = true;
    for (const rtf::Paragraph& paragraph : document.paragraphs) {
        // A new QTextDocument already holds one empty block. The first paragraph formats that
        // block; inserting one for it too would leave an empty line at the top.
        if (first)
            cursor.setBlockFormat(blockFormatOf(paragraph));
        else
            cursor.insertBlock(blockFormatOf(paragraph));
        first = false;
        for (const rtf::Run& run : paragraph.runs) {
            // The length is passed because fromUtf16 would otherwise look for a terminating zero.
            const QString text = QString::fromUtf16(run.text.data(), static_cast<qsizetype>(run.text.size()));
            cursor.insertText(text, charFormatOf(document, run.format, baseFace));
        }
    }
    return result;
}

} // namespace ui
