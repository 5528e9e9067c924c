// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/progresspanel.h"

#include "window/fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace ui {

namespace {
// QProgressBar counts in int, so 64-bit amounts of work are mapped onto this many steps instead of
// being passed on directly.
constexpr int kBarSteps = 1000;
}

ProgressPanel::ProgressPanel(QWidget* parent) : QWidget(parent)
{
    m_stage = new QLabel(this);
    m_stage->setObjectName(QStringLiteral("ProgressStage"));
    m_stage->setFont(windowFont());
    // Wide enough for the longest stage text, so the bar stays in place.
    m_stage->setMinimumWidth(m_stage->fontMetrics().horizontalAdvance(tr("Cancelling\u2026")) + 4);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar"));
    m_bar->setRange(0, kBarSteps);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(m_stage->sizeHint().height() + 2);
    m_bar->setMinimumWidth(m_bar->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 14);

    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    m_cancel->setFont(windowFont());
    // The keyboard focus stays where the user left it; Escape cancels too.
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_cancel->setCursor(Qt::ArrowCursor);
    connect(m_cancel, &QPushButton::clicked, this, &ProgressPanel::cancelClicked);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_stage);
    layout->addWidget(m_bar, 1);
    layout->addWidget(m_cancel);
    // The panel stays out of sight until the first showProgress() call.
    hide();
}

void ProgressPanel::showProgress(const QString& stage, std::uint64_t done, std::uint64_t total)
{
    // Work may go on reporting after a cancel was asked for; the bar still moves, but the
    // cancelling text must not be overwritten.
    if (!m_cancelling)
        m_stage->setText(stage);
    if (total == 0) {
        // An empty range makes QProgressBar show a busy animation, and this branch also keeps zero
        // away from the division below.
        m_bar->setRange(0, 0);
    } else {
        m_bar->setRange(0, kBarSteps);
        // Multiplying before dividing keeps the fraction: 3 of 8 gives 3 * 1000 / 8 = 375. A done
        // beyond total is cut to total and shows a full bar.
        m_bar->setValue(static_cast<int>(std::min(done, total) * kBarSteps / total));
    }
    if (isHidden()) {
        raise();
        show();
    }
}

const QWidget* ProgressPanel::cancelButton() const noexcept
{
    return m_cancel;
}

void ProgressPanel::showCancelling()
{
    // Holds until reset(), which also enables the button again for the next piece of work.
    m_cancelling = true;
    m_stage->setText(tr("Cancelling\u2026"));
    m_cancel->setEnabled(false);
}

void ProgressPanel::reset()
{
    // Hidden first, so the user does not see the text and bar being emptied.
    hide();
    m_cancelling = false;
    m_cancel->setEnabled(true);
    m_stage->clear();
    m_bar->setRange(0, kBarSteps);
    m_bar->setValue(0);
}

} // namespace ui
