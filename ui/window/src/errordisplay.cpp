// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/errordisplay.h"

#include "window/errortexts.h"

#include <lineops/errors.h>

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace ui {

void QtMessageBoxes::critical(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

ErrorDisplay::ErrorDisplay(MessageBoxes& boxes, QString title) : m_boxes(boxes), m_title(std::move(title)) {}

void ErrorDisplay::ShowError(const std::string& message)
{
    // A drag or a held button would otherwise keep the mouse past the box.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    // The full-stop rule applies to the message as the user reads it.
    const QString translated = translatedErrorText(QString::fromLocal8Bit(message));
    const QString text = QString::fromLocal8Bit(lineops::withFullStop(translated.toLocal8Bit().toStdString()));
    m_boxes.critical(QApplication::activeWindow(), m_title, text);
}

void ErrorDisplay::showSafely(const char* message) noexcept
{
    try {
        ShowError(message);
    } catch (...) {
        // Nothing is left that could report it; the program goes on.
    }
}

} // namespace ui
