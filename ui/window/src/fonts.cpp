// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace ui {

namespace {

// Builds the window's fonts, either from named families with a generic style to fall back on or
// from the desktop's own font.
QFont withFamilies(QStringList families, QFont::StyleHint hint, double pointSize, bool bold)
{
    QFont font;
    // Families are tried in order; the style hint guides the substitute when none is installed.
    font.setFamilies(families);
    font.setStyleHint(hint);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace

QFont windowFont(double pointSize, bool bold)
{
    // Only size and weight are replaced, so the text keeps the family the user's desktop has set.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

QFont boxFont(double pointSize, bool bold)
{
    return withFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Verdana")}, QFont::SansSerif, pointSize, bold);
}

QFont bannerFont(double pointSize)
{
    return withFamilies({QStringLiteral("DejaVu Serif"), QStringLiteral("Georgia")}, QFont::Serif, pointSize, false);
}

QFont linkFont(double pointSize)
{
    return withFamilies({QStringLiteral("Comic Neue"), QStringLiteral("Comic Sans MS")}, QFont::SansSerif, pointSize,
                        true);
}

} // namespace ui
