// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <window/errordisplay.h>
#include <window/filedialogs.h>

#include <lineops/collation.h>
#include <lineops/settings.h>

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>

namespace ui {
class AboutBox;
class MainWindow;
} // namespace ui

namespace app {

// The application title from the program file's path: the name without its
// folder, cut at its first full stop, its first character in upper case and
// every other one in lower case ("brimsel" gives "Brimsel", "Line.Tool" gives
// "Line"). An empty result falls back to the product's name.
QString applicationTitleFromPath(const QString& programPath);

// The kind of an error for the start-up report: its class name without namespaces.
QString errorKindName(const std::exception& error);

// The start-up report: "Exception <kind> in module <module>." a line break,
// the message with a full stop unless it is empty or ends in one, and a final
// line break.
QString applicationErrorText(const QString& kind, const QString& module, const QString& message);

// The files the program is started with: `brimsel [SOURCE [OUTPUT]]`, each a
// path (relative ones to the working folder) or a file: address, as a
// desktop passes them. Later names are ignored.
struct StartFiles {
    QString source;
    QString output;
};
StartFiles startFilesFromArguments(const QStringList& arguments, const QString& workingFolder);

// The program's windows and what they rest on, made in start-up order: the
// line collation, the main window, then the About box, hidden.
class ProgramWindows {
public:
    // Throws when the collation or a window cannot be made.
    ProgramWindows(const lineops::TextSettings& settings, ui::ErrorDisplay& errors, ui::FileDialogRunner& dialogs);
    ~ProgramWindows();

    ui::MainWindow& mainWindow() noexcept { return *m_mainWindow; }
    ui::AboutBox& aboutBox() noexcept { return *m_aboutBox; }

private:
    lineops::LineCollation m_collation;
    std::unique_ptr<ui::MainWindow> m_mainWindow;
    std::unique_ptr<ui::AboutBox> m_aboutBox;
};

// Runs start-up, then the event loop. An error during start-up is reported in
// an "Application Error" box and gives exit code 1; otherwise the result of
// the loop (0 once the main window is closed).
int runGuarded(ui::MessageBoxes& boxes, const QString& module, const std::function<void()>& startUp,
               const std::function<int()>& eventLoop);

} // namespace app
