// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QLabel>
#include <QWidget>

namespace ui {

// A bar whose background is a picture repeated across it, with etched edges
// on the chosen sides; it holds one band (a menu bar or a tool bar).
class PictureBand : public QWidget {
    Q_OBJECT
public:
    enum Edge { Top = 1, Right = 2, Bottom = 4 };
    PictureBand(QImage picture, int edges, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    int m_edges;
};

// A panel filled by one picture stretched over it (its image component),
// optionally inside a raised one-pixel bevel.
class PicturePanel : public QWidget {
    Q_OBJECT
public:
    PicturePanel(QImage picture, const QString& imageName, bool raisedBevel, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_image;
    bool m_raisedBevel;
};

// A label that reports a click of the left mouse button.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
};

} // namespace ui
