// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/bands.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace ui {

// Widgets that show pictures, and a label that can be clicked. The band tiles its picture and
// draws etched lines over it along the chosen edges. The panel stretches its picture through a
// child label, which each resize fits inside the optional bevel. The clickable label turns a left
// press and a release inside it into one signal.
PictureBand::PictureBand(QImage picture, int edges, QWidget* parent)
    : QWidget(parent), m_picture(std::move(picture)), m_edges(edges)
{
}

void PictureBand::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawTiledPixmap(rect(), QPixmap::fromImage(m_picture));
    // Etched edges: a shadow line with a highlight inside it.
    const QColor shadow = palette().color(QPalette::Mid);
    const QColor light = palette().color(QPalette::Light);
    const int right = width() - 1;
    const int bottom = height() - 1;
    // The edges are bit flags and may be combined; where two meet, the one drawn later owns the
    // corner.
    if (m_edges & Top) {
        painter.setPen(shadow);
        painter.drawLine(0, 0, right, 0);
        painter.setPen(light);
        painter.drawLine(0, 1, right, 1);
    }
    if (m_edges & Right) {
        painter.setPen(shadow);
        painter.drawLine(right - 1, 0, right - 1, bottom);
        painter.setPen(light);
        painter.drawLine(right, 0, right, bottom);
    }
    if (m_edges & Bottom) {
        painter.setPen(shadow);
        painter.drawLine(0, bottom - 1, right, bottom - 1);
        painter.setPen(light);
        painter.drawLine(0, bottom, right, bottom);
    }
}

PicturePanel::PicturePanel(QImage picture, const QString& imageName, bool raisedBevel, QWidget* parent)
    : QWidget(parent), m_image(new QLabel(this)), m_raisedBevel(raisedBevel)
{
    m_image->setObjectName(imageName);
    m_image->setPixmap(QPixmap::fromImage(picture));
    m_image->setScaledContents(true);
    // Keeps the picture behind the panel's other children.
    m_image->lower();
}

void PicturePanel::resizeEvent(QResizeEvent*)
{
    const int bevel = m_raisedBevel ? 1 : 0;
    // A child paints over its parent, so the picture leaves one pixel free on each side for the
    // bevel.
    m_image->setGeometry(rect().adjusted(bevel, bevel, -bevel, -bevel));
}

void PicturePanel::paintEvent(QPaintEvent*)
{
    if (!m_raisedBevel)
        return;
    QPainter painter(this);
    const int right = width() - 1;
    const int bottom = height() - 1;
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, 0, right, 0);
    painter.drawLine(0, 0, 0, bottom);
    painter.setPen(palette().color(QPalette::Mid));
    // Drawn after the light lines, so the top right and bottom left corners come out dark.
    painter.drawLine(0, bottom, right, bottom);
    painter.drawLine(right, 0, right, bottom);
}

void ClickableLabel::mousePressEvent(QMouseEvent* event)
{
    // Pressing another button meanwhile clears the flag, so the click is dropped.
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    // Emitted last, when the press is already cleared and the label has handled the release, so a
    // slot may open a modal box.
    if (click)
        emit clicked();
}

} // namespace ui
