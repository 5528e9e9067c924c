// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ui {

// What the status panel shows while a command works for long: the stage
// ("Sorting…"), a bar of how far it is and a Cancel button. Hidden otherwise.
class ProgressPanel : public QWidget {
    Q_OBJECT
public:
    explicit ProgressPanel(QWidget* parent = nullptr);

    // `done` and `total` in any unit; a zero total shows a bar that only moves.
    void showProgress(const QString& stage, std::uint64_t done, std::uint64_t total);
    // The Cancel button was pressed: it is greyed and the stage says so.
    void showCancelling();
    // Hides the panel and readies it for the next command.
    void reset();

    const QWidget* cancelButton() const noexcept;

signals:
    void cancelClicked();

private:
    QLabel* m_stage = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_cancelling = false;
};

} // namespace ui
