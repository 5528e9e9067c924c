// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/errordisplay.h"

#include "window/errortexts.h"

#include <lineops/errors.h>

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace ui {

namespace {

// A box wraps its text at spaces only. Longer runs without one (a file's
// name) get an invisible break chance after each slash and every
// kRunCharacters characters, never inside a character.
QString breakableText(const QString& text)
{
    constexpr int kRunCharacters = 24;
    const QChar zeroWidthSpace(0x200B);
    QString result;
    result.reserve(text.size() + text.size() / 8);
    int run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        result += c;
        if (c.isSpace()) {
            run = 0;
            continue;
        }
        ++run;
        const bool endsCharacter =
            i + 1 < text.size() && !text[i + 1].isLowSurrogate() && !text[i + 1].isMark() && !text[i + 1].isSpace();
        if (endsCharacter && (c == QLatin1Char('/') || run >= kRunCharacters)) {
            result += zeroWidthSpace;
            run = 0;
        }
    }
    return result;
}

} // namespace

std::unique_ptr<QMessageBox> QtMessageBoxes::criticalBox(QWidget* parent, const QString& caption, const QString& text)
{
    auto box =
        std::make_unique<QMessageBox>(QMessageBox::Critical, caption, breakableText(text), QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

void QtMessageBoxes::critical(QWidget* parent, const QString& caption, const QString& text)
{
    criticalBox(parent, caption, text)->exec();
}

bool QtMessageBoxes::question(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Question, caption, breakableText(text), QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Yes;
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

bool ErrorDisplay::ask(const QString& question)
{
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    return m_boxes.question(QApplication::activeWindow(), m_title, question);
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
