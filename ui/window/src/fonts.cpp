// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/fonts.h"

#include <QFontDatabase>
#include <QStringList>

#include <algorithm>

namespace ui {

namespace {

// The windows were drawn for 8-point text; the desktop's text size takes its place.
constexpr double kDesignPoints = 8;

double desktopPoints()
{
    const double points = QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF();
    return points > 0 ? points : kDesignPoints;
}

// A size drawn at `pointSize` beside 8-point text, at the desktop's text size.
double followingTheDesktop(double pointSize)
{
    return pointSize * desktopPoints() / kDesignPoints;
}

QFont withFamilies(QStringList families, QFont::StyleHint hint, double pointSize, bool bold)
{
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(hint);
    font.setPointSizeF(followingTheDesktop(pointSize));
    font.setBold(bold);
    return font;
}

} // namespace

double desktopTextRatio()
{
    // Qt's own default, and the smaller sizes desktops use, keep the design's layout.
    constexpr double kLayoutPoints = 9;
    return std::max(1.0, desktopPoints() / kLayoutPoints);
}

QFont windowFont(double pointSize, bool bold)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(followingTheDesktop(pointSize));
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
