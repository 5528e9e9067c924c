// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

namespace ui {

// The faces the windows use, by role: the desktop's sans-serif for the window
// text, DejaVu Sans for the name boxes and the link label, DejaVu Serif for the
// banners, Comic Neue for the About box's link.
QFont windowFont(double pointSize = 8, bool bold = false);
QFont boxFont(double pointSize, bool bold = false);
QFont bannerFont(double pointSize);
QFont linkFont(double pointSize);

} // namespace ui
