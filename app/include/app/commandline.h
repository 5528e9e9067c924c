// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/application.h"

#include <QString>
#include <QStringList>

namespace app {

// What the window's command line asks for: `brimsel [OPTION]... [SOURCE [OUTPUT]]`.
// Qt's own options (-style, -platform, ...) are let through to QApplication.
struct CommandLine {
    enum class Action {
        OpenWindow,
        ShowHelp,    // print text to standard output, exit 0
        ShowVersion, // print text to standard output, exit 0
        UsageError,  // print text to standard error, exit 2
    };
    Action action = Action::OpenWindow;
    QString text;
    StartFiles files;
};

// Reads the arguments (the program's path first) without needing a display.
CommandLine parseCommandLine(const QStringList& arguments, const QString& workingFolder);

// Why the window cannot open in this environment, or empty when a display (or
// a Qt platform chosen by QT_QPA_PLATFORM) may be there.
QString missingDisplayMessage();

} // namespace app
