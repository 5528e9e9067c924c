// SPDX-License-Identifier: GPL-3.0-or-later
// The program a user starts: the application frame around the main window.
#include "app/application.h"

#include <window/artwork.h>
#include <window/mainwindow.h>
#include <window/productsettings.h>

#include <lineops/settings.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>

#include <memory>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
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
            windows = std::make_unique<app::ProgramWindows>(lineops::textSettingsFromEnvironment(), errors, dialogs);
            // Centred on the screen the first time it shows.
            ui::MainWindow& mainWindow = windows->mainWindow();
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                mainWindow.move(screen->availableGeometry().center() - mainWindow.rect().center());
            // Where the window was last time, if that is known.
            mainWindow.rememberIn(ui::MainWindow::userSettings());
            mainWindow.show();
            const app::StartFiles files =
                app::startFilesFromArguments(QCoreApplication::arguments(), QDir::currentPath());
            // Once the window shows, so a long load shows its progress in it.
            if (!files.source.isEmpty())
                QTimer::singleShot(0, &mainWindow,
                                   [&mainWindow, files] { mainWindow.useFiles(files.source, files.output); });
        },
        [&] { return QApplication::exec(); });
}
