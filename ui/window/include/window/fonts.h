// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

namespace ui {

// The faces the windows use, by role: the desktop's sans-serif for the window
// text, DejaVu Sans for the name boxes and the link label, DejaVu Serif for the
// banners, Comic Neue for the About box's link. Sizes are the design's, which
// sets them beside 8-point window text, grown or shrunk with the desktop's
// text size.
QFont windowFont(double pointSize = 8, bool bold = false);
QFont boxFont(double pointSize, bool bold = false);
QFont bannerFont(double pointSize);
QFont linkFont(double pointSize);

// How much larger than the design's layout the desktop's text wants the
// windows' places and sizes: 1 at 9 points and below.
double desktopTextRatio();

} // namespace ui
