// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/backgroundwork.h"

#include "window/progresspanel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace ui {

namespace {

// How long a command works before the progress panel shows, and how often the
// panel is brought up to date.
constexpr qint64 kQuietMilliseconds = 500;
constexpr int kPollMilliseconds = 50;
// A step that reports nothing for this long (a sort's longest parts do not)
// shows a bar that moves by itself until the next report, so the window
// never looks hung.
constexpr qint64 kStillMilliseconds = 1000;

QString stageText(WorkKind kind, lineops::Stage stage)
{
    if (kind == WorkKind::Load)
        return QCoreApplication::translate("ui::ProgressPanel", "Loading\u2026");
    if (kind == WorkKind::Count)
        return QCoreApplication::translate("ui::ProgressPanel", "Counting\u2026");
    switch (stage) {
    case lineops::Stage::Reading: return QCoreApplication::translate("ui::ProgressPanel", "Reading\u2026");
    case lineops::Stage::Sorting: return QCoreApplication::translate("ui::ProgressPanel", "Sorting\u2026");
    case lineops::Stage::Writing: return QCoreApplication::translate("ui::ProgressPanel", "Writing\u2026");
    }
    return {};
}

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod: return true;
    default: return false;
    }
}

} // namespace

// The Progress the work reports to, read by the user-interface thread; the
// probe, if any, hears each report as it is made.
class BackgroundWork::Watch : public lineops::ProgressSnapshot {
public:
    explicit Watch(WorkProbe* probe) : m_probe(probe) {}

    // Set before each run, while no work reports.
    void setKind(WorkKind kind) noexcept { m_kind = kind; }

    void advance(lineops::Stage stage, std::uint64_t done, std::uint64_t total) override
    {
        ProgressSnapshot::advance(stage, done, total);
        if (m_probe != nullptr)
            m_probe->reached(m_kind, stage, done, total);
    }

private:
    WorkProbe* m_probe;
    WorkKind m_kind = WorkKind::LineOperation;
};

// While work runs: drops user input to every widget but the Cancel button,
// lets Escape cancel once the panel shows, and cancels when the window is
// asked to close, which the window then decides on.
class BackgroundWork::InputBlocker : public QObject {
public:
    InputBlocker(QWidget& window, ProgressPanel& panel, std::function<void()> cancel)
        : m_window(window), m_panel(panel), m_cancel(std::move(cancel))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && watched == &m_window) {
            m_cancel();
            return false;
        }
        if (!isUserInput(event->type()))
            return false;
        // Input reaches a window first and then its widget; the widget decides.
        if (!watched->isWidgetType() && event->type() != QEvent::Shortcut)
            return false;
        if (watched == m_panel.cancelButton())
            return false;
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            m_panel.isVisible())
            m_cancel();
        return true;
    }

private:
    QWidget& m_window;
    ProgressPanel& m_panel;
    std::function<void()> m_cancel;
};

BackgroundWork::BackgroundWork(QWidget& window, ProgressPanel& panel, WorkProbe* probe, QList<QWidget*> commandWidgets)
    : m_window(window), m_panel(panel), m_watch(std::make_unique<Watch>(probe))
{
    // Clicks on them are dropped meanwhile; they should not look as if they
    // worked. The keyboard focus comes back to where it was.
    m_focus = window.focusWidget();
    // A disabled widget would pass the focus on to the next in the order,
    // which may be one that is read only: the window holds it meanwhile.
    if (m_focus != nullptr && commandWidgets.contains(m_focus.data()))
        window.setFocus(Qt::OtherFocusReason);
    for (QWidget* widget : commandWidgets) {
        if (widget->testAttribute(Qt::WA_ForceDisabled))
            continue;
        widget->setEnabled(false);
        m_disabled.append(widget);
    }
    m_started.start();
}

BackgroundWork::~BackgroundWork()
{
    m_panel.reset();
    for (const QPointer<QWidget>& widget : m_disabled)
        if (widget)
            widget->setEnabled(true);
    if (m_focus && m_focus->isEnabled() && m_window.focusWidget() != m_focus)
        m_focus->setFocus();
}

void BackgroundWork::cancel()
{
    m_watch->requestStop();
    m_panel.showCancelling();
}

void BackgroundWork::expect(QList<WorkKind> steps)
{
    m_steps = std::move(steps);
    m_step = -1;
    m_shown = 0;
}

namespace {

// The shares of a command's time its steps and a line operation's stages
// take, as they were seen on word lists of a few hundred megabytes: sorting
// takes longest; counting reads at the disk's speed.
double stepWeight(WorkKind kind)
{
    switch (kind) {
    case WorkKind::LineOperation: return 0.7;
    case WorkKind::Count: return 0.1;
    case WorkKind::Load: return 0.2;
    }
    return 0;
}

std::pair<double, double> stageShare(lineops::Stage stage)
{
    switch (stage) {
    case lineops::Stage::Reading: return {0.0, 0.3};
    case lineops::Stage::Sorting: return {0.3, 0.75};
    case lineops::Stage::Writing: return {0.75, 1.0};
    }
    return {0, 1};
}

} // namespace

double BackgroundWork::wholeDone(WorkKind kind, lineops::Stage stage, double stepDone) const
{
    const auto [from, to] = kind == WorkKind::LineOperation ? stageShare(stage) : std::pair{0.0, 1.0};
    const double inStep = from + (to - from) * stepDone;
    if (m_step < 0 || m_step >= m_steps.size())
        return inStep;
    double before = 0;
    double all = 0;
    for (qsizetype i = 0; i < m_steps.size(); ++i) {
        all += stepWeight(m_steps[i]);
        if (i < m_step)
            before += stepWeight(m_steps[i]);
    }
    return all > 0 ? (before + stepWeight(kind) * inStep) / all : inStep;
}

void BackgroundWork::updatePanel(WorkKind kind)
{
    const lineops::Stage stage = m_watch->stage();
    const std::uint64_t done = m_watch->done();
    if (!m_lastMove.isValid() || stage != m_lastStage || done != m_lastDone) {
        m_lastStage = stage;
        m_lastDone = done;
        m_lastMove.start();
    }
    if (m_started.elapsed() < kQuietMilliseconds)
        return;
    const bool still = m_lastMove.elapsed() >= kStillMilliseconds;
    if (still) {
        m_panel.showProgress(stageText(kind, stage), 0, 0);
        return;
    }
    const std::uint64_t total = m_watch->total();
    const double stepDone = total == 0 ? 0 : double(std::min(done, total)) / double(total);
    m_shown = std::max(m_shown, wholeDone(kind, stage, stepDone));
    constexpr std::uint64_t kSteps = 10000;
    m_panel.showProgress(stageText(kind, stage), std::uint64_t(m_shown * kSteps), kSteps);
}

void BackgroundWork::run(WorkKind kind, const std::function<void(lineops::Progress&)>& work)
{
    if (m_watch->stopRequested())
        throw lineops::ECancelled();

    m_watch->setKind(kind);
    // What the step before left is no report of this one.
    m_watch->ProgressSnapshot::advance(lineops::Stage::Reading, 0, 0);
    // The next expected step of this kind is the one that runs.
    for (qsizetype i = m_step + 1; i < m_steps.size(); ++i) {
        if (m_steps[i] == kind) {
            m_step = i;
            break;
        }
    }
    QEventLoop loop;
    const InputBlocker blocker(m_window, m_panel, [this] { cancel(); });
    QObject::connect(&m_panel, &ProgressPanel::cancelClicked, &loop, [this] { cancel(); });
    QTimer poll;
    poll.setInterval(kPollMilliseconds);
    QObject::connect(&poll, &QTimer::timeout, &loop, [this, kind] { updatePanel(kind); });
    poll.start();

    std::exception_ptr failure;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        try {
            work(*m_watch);
        } catch (...) {
            failure = std::current_exception();
        }
        finished.store(true);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // Only the program's end quits the loop early: stop the work, then wait for it.
    if (!finished.load())
        m_watch->requestStop();
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace ui
