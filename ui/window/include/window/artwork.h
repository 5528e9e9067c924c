// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QImage>
#include <QPalette>

class QWidget;

namespace ui {

// The background pictures, vertical colour gradients drawn here rather than
// stored: 1 for the menu band (25 x 25), 2 for the tool-bar band (63 x 63),
// 3 for the panels (25 x 25). On a light palette they run from white to a
// pale blue; on a dark one from the palette's window colour to a tint of its
// highlight, so text on them stays readable.
QImage backgroundPicture(int number, const QPalette& palette);

// Whether the palette is dark: light text on a dark window.
bool isDarkPalette(const QPalette& palette);
// The colour the palette's own would be, or `onLight` on a light palette,
// where the window keeps its fixed colours.
QColor themed(const QPalette& palette, QPalette::ColorRole role, const QColor& onLight);
// A link's colour: `onLight` on a light palette; on a dark one the palette's
// link colour, lightened where it was made for light windows.
QColor linkColour(const QPalette& palette, const QColor& onLight);

// The program's icon, drawn from its SVG source at the sizes docks and title
// bars ask for.
QIcon mainIcon();

// The tool-bar pictures, indexes 0 to 7: open, deduplicate, about, exit,
// save, sort, count, new.
QIcon toolBarPicture(int index);

// Sizes and positions are given for 96 pixels per inch; on other screens they
// grow with the fonts, by the screen's pixels per inch over 96.
class LayoutScale {
public:
    explicit LayoutScale(const QWidget& widget);
    explicit LayoutScale(double ratio) : m_ratio(ratio) {}
    int operator()(int pixelsAt96) const;
    double ratio() const noexcept { return m_ratio; }

private:
    double m_ratio = 1.0;
};

} // namespace ui
