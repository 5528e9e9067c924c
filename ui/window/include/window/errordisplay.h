// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <exception>
#include <memory>
#include <string>

class QMessageBox;
class QWidget;

namespace ui {

// The modal message boxes of the program, behind an interface so that a test
// can answer them without anything blocking.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // A modal box with the error icon and one OK button; returns once it is dismissed.
    virtual void critical(QWidget* parent, const QString& caption, const QString& text) = 0;
    // A modal box with the question icon, Yes and No, No the default; true for Yes.
    virtual bool question(QWidget* parent, const QString& caption, const QString& text) = 0;
};

// The real boxes: QMessageBox, application-modal.
class QtMessageBoxes : public MessageBoxes {
public:
    void critical(QWidget* parent, const QString& caption, const QString& text) override;
    bool question(QWidget* parent, const QString& caption, const QString& text) override;

    // The box `critical` shows, not yet shown. A long name in `text` wraps
    // anywhere (after a slash where it has one) instead of running past the
    // box's edge.
    static std::unique_ptr<QMessageBox> criticalBox(QWidget* parent, const QString& caption, const QString& text);
};

// The one error display of the program. Every command hands its error here.
class ErrorDisplay {
public:
    // `title` is the application title that captions every error box.
    ErrorDisplay(MessageBoxes& boxes, QString title);

    // Shows the message, with a full stop added when its last byte lies above
    // '.', in a modal box captioned with the application title.
    void ShowError(const std::string& message);

    // Asks the user, in a modal box captioned with the application title;
    // true when the answer is yes.
    bool ask(const QString& question);

    // Runs one command; any error it raises ends it and is shown here, so no
    // exception ever unwinds into Qt's event dispatch.
    template <typename Command>
    void guard(Command&& command) noexcept
    {
        try {
            command();
        } catch (const std::exception& error) {
            showSafely(error.what());
        } catch (...) {
            showSafely("Unknown error");
        }
    }

private:
    void showSafely(const char* message) noexcept;

    MessageBoxes& m_boxes;
    QString m_title;
};

} // namespace ui
