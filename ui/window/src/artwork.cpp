// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/artwork.h"

#include <QColor>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <QWidget>

#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

// The pictures live in this static library; their resource must be
// registered by hand before the first use.
static void registerPictures()
{
    // The macro declares the resource's init function where it stands, so it must be called
    // outside any namespace or the program will not link.
    Q_INIT_RESOURCE(pictures);
}

namespace ui {

namespace {

struct GradientStop {
    int row;
    QColor colour;
};

// A picture of the given size whose every column runs through the stops,
// blending linearly between them.
QImage verticalGradient(int size, const std::vector<GradientStop>& stops)
{
    QImage image(size, size, QImage::Format_RGB32);
    for (int row = 0; row < size; ++row) {
        // Rows that no pair of stops covers keep the last stop's colour. The list must not be
        // empty, since back() has no defined result then.
        QColor colour = stops.back().colour;
        for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
            const GradientStop& from = stops[i];
            const GradientStop& to = stops[i + 1];
            // Stops are expected in ascending row order. A row shared by two pairs goes to the
            // first, where t is 1 and gives the shared stop's colour.
            if (row >= from.row && row <= to.row) {
                // With stops at rows 0 and 24, row 12 gives t = 0.5, so a red of 202 blending to
                // 255 becomes 228.5, rounded to 229. Two stops on one row would otherwise divide
                // by zero.
                const double t = to.row == from.row ? 0.0 : double(row - from.row) / double(to.row - from.row);
                auto blend = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
                colour =
                    QColor(blend(from.colour.red(), to.colour.red()), blend(from.colour.green(), to.colour.green()),
                           blend(from.colour.blue(), to.colour.blue()));
                break;
            }
        }
        const QRgb pixel = colour.rgb();
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        std::fill(line, line + size, pixel);
    }
    return image;
}

const QColor kWhite(255, 255, 255);

QString picturePath(const char* name)
{
    // A local static is initialised once, on the first call, so the pictures are registered before
    // any path to them is handed out.
    static const bool registered = (registerPictures(), true);
    (void)registered;
    return QStringLiteral(":/window/pictures/%1.svg").arg(QLatin1String(name));
}

QIcon iconFromSvg(const QString& path, std::initializer_list<int> sizes)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        throw std::runtime_error("Cannot load the picture " + path.toStdString());
    QIcon icon;
    for (const int size : sizes) {
        QPixmap pixmap(size, size);
        // A new pixmap's pixels are undefined; without this, whatever the drawing leaves uncovered
        // would show garbage.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        // Painting must end before the pixmap is shared with the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

bool isDarkPalette(const QPalette& palette)
{
    // Dark means the background is darker than the text on it; equal lightness counts as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

QColor themed(const QPalette& palette, QPalette::ColorRole role, const QColor& onLight)
{
    return isDarkPalette(palette) ? palette.color(role) : onLight;
}

QColor linkColour(const QPalette& palette, const QColor& onLight)
{
    QColor colour = themed(palette, QPalette::Link, onLight);
    // Only the lightness is raised, to 200 of 255, so a dark blue link keeps its hue but stands
    // out from the background.
    if (isDarkPalette(palette) && colour.lightness() < 200)
        colour = QColor::fromHsl(colour.hslHue(), colour.hslSaturation(), 200);
    return colour;
}

QImage backgroundPicture(int number, const QPalette& palette)
{
    QColor plain = kWhite;
    QColor tint(202, 216, 229);
    if (isDarkPalette(palette)) {
        plain = palette.color(QPalette::Window);
        const QColor highlight = palette.color(QPalette::Highlight);
        // Four parts background to one part highlight: 40 and 140 give (160 + 140) / 5 = 60.
        auto mix = [](int a, int b) { return (a * 4 + b) / 5; };
        tint = QColor(mix(plain.red(), highlight.red()), mix(plain.green(), highlight.green()),
                      mix(plain.blue(), highlight.blue()));
    }
    switch (number) {
    case 1: return verticalGradient(25, {{0, tint}, {24, plain}});
    case 2:
        return verticalGradient(63, {{0, isDarkPalette(palette) ? tint : QColor(201, 215, 229)},
                                     {16, plain},
                                     {38, plain},
                                     {62, isDarkPalette(palette) ? tint : QColor(203, 217, 229)}});
    // Every number other than 1 and 2 ends here, with the fade of picture 1 reversed.
    default: return verticalGradient(25, {{0, plain}, {24, tint}});
    }
}

QIcon mainIcon()
{
    return iconFromSvg(picturePath("brimsel"), {16, 24, 32, 48, 64, 128, 256});
}

QIcon toolBarPicture(int index)
{
    static constexpr std::array<const char*, 8> kNames = {"open", "deduplicate", "about",      "exit",
                                                          "save", "sortonly",    "countdupes", "new"};
    // A negative index becomes a huge unsigned one, so at() throws std::out_of_range for it as for
    // one above 7.
    return iconFromSvg(picturePath(kNames.at(std::size_t(index))), {32, 48, 64});
}

// The ratio never drops below 1: 120 dpi gives 1.25, while 72 dpi still gives 1.
LayoutScale::LayoutScale(const QWidget& widget) : m_ratio(std::max(1.0, widget.logicalDpiY() / 96.0)) {}

int LayoutScale::operator()(int pixelsAt96) const
{
    return int(std::lround(pixelsAt96 * m_ratio));
}

} // namespace ui
