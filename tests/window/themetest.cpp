// SPDX-License-Identifier: GPL-3.0-or-later
// The main window and the About box on a light and on a dark palette
// (Fusion): every text stands out from what lies behind it, and the bands are
// drawn in the palette's colours.
#include "windowtestbase.h"

#include <window/aboutbox.h>
#include <window/darkpalette.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>

#include <cmath>

namespace {

double luminance(QRgb pixel)
{
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of text in `area` of `image`: of its commonest colour, the
// background, with the colour that stands out from it most, the glyphs.
double textContrast(const QImage& image, const QRect& area)
{
    QMap<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(background, it.key()));
    return best;
}

// A rectangle of window coordinates in the grabbed picture, which is in
// device pixels (1.5 per coordinate at 144 dpi).
QRect inShot(const QImage& shot, const QRect& area)
{
    const qreal ratio = shot.devicePixelRatio();
    const QRect scaled(QPoint(qRound(area.left() * ratio), qRound(area.top() * ratio)),
                       QSize(qRound(area.width() * ratio), qRound(area.height() * ratio)));
    return scaled & shot.rect();
}

// Every visible text of `window` in its picture, each at least 4.5 : 1
// against its background.
void verifyTextsReadable(QWidget& window, int atLeast)
{
    const QImage shot = window.grab().toImage();
    if (qEnvironmentVariableIsSet("THEMETEST_SAVE"))
        shot.save(qEnvironmentVariable("THEMETEST_SAVE") + window.objectName() + QStringLiteral(".png"));
    QWidgetList texts;
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->pixmap().isNull() && !label->text().isEmpty() && label->isVisible())
            texts << label;
    for (QCheckBox* box : window.findChildren<QCheckBox*>())
        texts << box;
    for (QLineEdit* box : window.findChildren<QLineEdit*>())
        texts << box;
    QVERIFY(texts.size() >= atLeast);
    for (QWidget* widget : texts) {
        const QRect area = inShot(shot, QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size()));
        const double ratio = textContrast(shot, area);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2").arg(widget->objectName()).arg(ratio)));
    }
}

} // namespace

class ThemeTest : public testsupport::WindowTestBase {
    Q_OBJECT
private:
    // The palette of the row's tag, "light" or "dark", for the windows made next.
    static void usePalette()
    {
        if (QByteArray(QTest::currentDataTag()) == "dark")
            QApplication::setPalette(ui::darkPalette());
        else
            QApplication::setPalette(QApplication::style()->standardPalette());
    }
    static void paletteRows()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

private slots:
    void initTestCase() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
    void init()
    {
        usePalette();
        openWindow();
    }
    void cleanup() { closeWindow(); }

    // Captions, switches, the status line, the link, the banner and what the
    // boxes hold.
    void everyTextIsReadable_data() { paletteRows(); }
    void everyTextIsReadable()
    {
        edit("Edit1")->setText(QStringLiteral("/home/user/list.txt"));
        edit("Edit2")->setText(QStringLiteral("/home/user/list_new.txt"));
        verifyTextsReadable(*m_form, 12);
    }

    // The band at the top, the name and version on it, the notices, the web
    // address and the last line.
    void everyTextOfTheAboutBoxIsReadable_data() { paletteRows(); }
    void everyTextOfTheAboutBoxIsReadable()
    {
        ui::AboutBox box(*m_errors, m_form.get());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        verifyTextsReadable(box, 8);
    }

    // The bands and panels are dark where the palette is.
    void bandsFollowThePalette_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
    }
    void bandsFollowThePalette()
    {
        const QImage shot = m_form->grab().toImage();
        for (const char* name : {"CoolBar2", "CoolBar1", "Panel4", "Panel1", "Panel2"}) {
            QWidget* band = find<QWidget>(name);
            const QPoint middle = band->mapTo(m_form.get(), QPoint(band->width() - 4, band->height() / 2));
            QVERIFY2(luminance(shot.pixel(inShot(shot, QRect(middle, QSize(1, 1))).topLeft())) < 0.1, name);
        }
    }

    // The read-only counts look unlike the boxes one types in: on a dark
    // palette they lie flat on their panel, no lighter box around them.
    void theCountsLookReadOnly_data() { paletteRows(); }
    void theCountsLookReadOnly()
    {
        QFETCH(bool, dark);
        const QImage shot = m_form->grab().toImage();
        for (const char* name : {"Edit3", "Edit4"}) {
            QLineEdit* count = edit(name);
            QCOMPARE(count->hasFrame(), !dark);
            const QPoint inside = count->mapTo(m_form.get(), QPoint(count->width() - 3, count->height() / 2));
            const QPoint panel = count->mapTo(m_form.get(), QPoint(count->width() + 3, count->height() / 2));
            const double box = luminance(shot.pixel(inShot(shot, QRect(inside, QSize(1, 1))).topLeft()));
            const double around = luminance(shot.pixel(inShot(shot, QRect(panel, QSize(1, 1))).topLeft()));
            if (dark)
                QVERIFY2(std::abs(box - around) < 0.05, name);
            QVERIFY2(count->focusPolicy() != Qt::NoFocus, name); // still in the focus order
        }
    }
};

QTEST_MAIN(ThemeTest)
#include "themetest.moc"
