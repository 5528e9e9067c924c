// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <lineops/progress.h>

#include <QElapsedTimer>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class QWidget;

namespace ui {

class ProgressPanel;

// What the progress panel calls the work: a line operation by its stage, a
// load into the viewer pane as loading, the lines of files as counting.
enum class WorkKind { LineOperation, Count, Load };

// Sees every progress report of the window's background work, on the worker
// thread, as it is made; a test uses it to hold the work at a stage for as
// long as it needs. It must be thread-safe.
class WorkProbe {
public:
    virtual ~WorkProbe() = default;
    virtual void reached(WorkKind kind, lineops::Stage stage, std::uint64_t done, std::uint64_t total) = 0;
};

// The slow steps of one command. Each runs on a thread of its own while the
// command waits for it in a local event loop, so the window keeps painting;
// meanwhile input to every widget but the Cancel button is dropped, and a
// request to close the window cancels the work (the window itself decides
// whether it closes). The widgets named at the start (the commands, the boxes
// that take no input meanwhile) look disabled for as long as this object
// lives and then come back as they were, with the keyboard focus. Once the command has worked for half a second the
// progress panel shows the stage and how far it is; it goes with this object,
// at the command's end. Widgets are touched only on the calling thread.
class BackgroundWork {
public:
    BackgroundWork(QWidget& window, ProgressPanel& panel, WorkProbe* probe, QList<QWidget*> commandWidgets = {});
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Runs `work` on another thread and returns once it has ended, throwing
    // what it threw; lineops::ECancelled when the user cancelled it. After a
    // cancel every later run of this command is cancelled at once.
    void run(WorkKind kind, const std::function<void(lineops::Progress&)>& work);

    // The steps the command will run, in order, so that one bar shows the
    // whole command: each step has its share of it, and the bar never goes
    // back. Without them each step fills the bar on its own.
    void expect(QList<WorkKind> steps);

private:
    class Watch;
    class InputBlocker;

    void cancel();
    void updatePanel(WorkKind kind);
    // How far the whole command is, from 0 to 1, at this report of a step.
    double wholeDone(WorkKind kind, lineops::Stage stage, double stepDone) const;

    QWidget& m_window;
    ProgressPanel& m_panel;
    std::unique_ptr<Watch> m_watch;
    // The widgets this object disabled, with nothing else having disabled them.
    QList<QPointer<QWidget>> m_disabled;
    QPointer<QWidget> m_focus;
    QElapsedTimer m_started;
    // The last report that moved, and since when nothing has.
    lineops::Stage m_lastStage = lineops::Stage::Reading;
    std::uint64_t m_lastDone = 0;
    QElapsedTimer m_lastMove;
    QList<WorkKind> m_steps;
    // The step of m_steps that runs now, and the furthest the bar has shown.
    qsizetype m_step = -1;
    double m_shown = 0;
};

} // namespace ui
