// SPDX-License-Identifier: GPL-3.0-or-later
// The program a user starts: the application frame around the main window.
#include "app/application.h"
#include "app/commandline.h"
#include "app/translations.h"

#include <window/artwork.h>
#include <window/mainwindow.h>
#include <window/productsettings.h>

#include <lineops/resources.h>
#include <lineops/settings.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Qt aborts when no platform starts, such as when the display cannot be
// reached; while the application object is made, that ends in a message and
// status 1 instead.
QtMessageHandler g_previousMessageHandler = nullptr;

void startUpMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fputs("brimsel: the window cannot open: no display could be reached; brimsel-cli works without one.\n",
                   stderr);
        std::_Exit(1);
    }
    if (g_previousMessageHandler != nullptr)
        g_previousMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// --help and --version succeed only when their text reached standard output.
int print(std::FILE* stream, const QString& text, int status)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    return std::fflush(stream) == 0 && !std::ferror(stream) ? status : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    // An output beyond the file-size limit (ulimit -f) fails with its message
    // instead of ending the program.
    lineops::ignoreFileSizeSignal();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const app::CommandLine commandLine = app::parseCommandLine(arguments, QDir::currentPath());
    if (commandLine.action != app::CommandLine::Action::OpenWindow) {
        // Read again in the user's language, which needs no display.
        QCoreApplication texts(argc, argv);
        app::installTranslations(texts, app::translationsFolder());
        const app::CommandLine translated = app::parseCommandLine(arguments, QDir::currentPath());
        switch (translated.action) {
        case app::CommandLine::Action::ShowHelp:
        case app::CommandLine::Action::ShowVersion: return print(stdout, translated.text, 0);
        case app::CommandLine::Action::UsageError: return print(stderr, translated.text, 2);
        case app::CommandLine::Action::OpenWindow: break;
        }
    }
    if (const QString message = app::missingDisplayMessage(); !message.isEmpty())
        return print(stderr, QStringLiteral("brimsel: %1.\n").arg(message), 1);

    // The window's class, which the desktop file's StartupWMClass names, whatever the program file is called.
    QCoreApplication::setApplicationName(QStringLiteral("brimsel"));
    g_previousMessageHandler = qInstallMessageHandler(startUpMessageHandler);
    QApplication application(argc, argv);
    qInstallMessageHandler(g_previousMessageHandler);
    app::installTranslations(application, app::translationsFolder());
    const QString programPath =
        argc > 0 && argv[0][0] ? QString::fromLocal8Bit(argv[0]) : QCoreApplication::applicationFilePath();
    const QString module = QFileInfo(programPath).fileName();

    ui::QtMessageBoxes boxes;
    ui::QtFileDialogRunner dialogs;
    ui::ErrorDisplay errors(boxes, app::applicationTitleFromPath(programPath));
    std::unique_ptr<app::ProgramWindows> windows;

    return app::runGuarded(
        boxes, module,
        [&] {
            QGuiApplication::setDesktopFileName(QString::fromLatin1(ui::product::kDesktopId));
            QApplication::setWindowIcon(ui::mainIcon());
            // A locale that is installed but cannot be loaded ends the start
            // in an error box; one that is not installed is said once the
            // window shows, and the window goes on in C.
            std::string localeWarning;
            windows = std::make_unique<app::ProgramWindows>(lineops::textSettingsFromEnvironment(&localeWarning),
                                                            errors, dialogs);
            // Centred on the screen the first time it shows.
            ui::MainWindow& mainWindow = windows->mainWindow();
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                mainWindow.move(screen->availableGeometry().center() - mainWindow.rect().center());
            // Where the window was last time, if that is known.
            mainWindow.rememberIn(ui::MainWindow::userSettings());
            mainWindow.show();
            if (!localeWarning.empty())
                QTimer::singleShot(0, &mainWindow, [&errors, text = localeWarning]() mutable {
                    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
                    errors.ShowError(text);
                });
            const app::StartFiles files = commandLine.files;
            // Once the window shows, so a long load shows its progress in it.
            if (!files.source.isEmpty())
                QTimer::singleShot(0, &mainWindow,
                                   [&mainWindow, files] { mainWindow.useFiles(files.source, files.output); });
        },
        [&] { return QApplication::exec(); });
}
