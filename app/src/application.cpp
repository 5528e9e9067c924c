// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/application.h"

#include <window/aboutbox.h>
#include <window/mainwindow.h>
#include <window/productsettings.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace app {

// Turns what the program was started with into usable values and carries it through start-up. The
// path gives a title and the arguments give absolute file names. ProgramWindows then owns the
// collation and both windows. runGuarded runs start-up ahead of the event loop, and an exception
// caught there passes through errorKindName and applicationErrorText into the error box.
QString applicationTitleFromPath(const QString& programPath)
{
    QString name = programPath.mid(programPath.lastIndexOf(QLatin1Char('/')) + 1);
    // The first full stop counts, so "line.tool.bin" is cut to "line", while ".tool" leaves
    // nothing and takes the fallback below.
    name.truncate(name.indexOf(QLatin1Char('.')) < 0 ? name.size() : name.indexOf(QLatin1Char('.')));
    if (name.isEmpty())
        return QString::fromLatin1(ui::product::kName);
    return name.left(1).toUpper() + name.mid(1).toLower();
}

namespace {

// As Open File would give the name: absolute, and a file: address as its
// path; "localhost" names this machine, as no host at all does.
QString startFileName(const QString& argument, const QString& workingFolder)
{
    QUrl url(argument);
    if (url.isLocalFile() && url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        url.setHost(QString());
    const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
    // An absolute path passes through absoluteFilePath() unchanged; "../b.txt" with the working
    // folder /home/u becomes /home/b.txt.
    return QDir::cleanPath(QDir(workingFolder).absoluteFilePath(path));
}

} // namespace

StartFiles startFilesFromArguments(const QStringList& arguments, const QString& workingFolder)
{
    QStringList names = arguments.mid(1);
    // Only one leading "--" is dropped, so a second one stays as a file name.
    if (!names.isEmpty() && names.front() == QLatin1String("--"))
        names.removeFirst();
    StartFiles files;
    // An empty name leaves its field empty but keeps its place: "" followed by "out.txt" sets the
    // output alone.
    if (names.size() > 0 && !names[0].isEmpty())
        files.source = startFileName(names[0], workingFolder);
    if (names.size() > 1 && !names[1].isEmpty())
        files.output = startFileName(names[1], workingFolder);
    return files;
}

QString errorKindName(const std::exception& error)
{
    // typeid looks through the reference to the object's dynamic type, so the error must arrive by
    // reference and not as a sliced copy.
    const char* mangled = typeid(error).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. If it
    // fails, the mangled name is used instead.
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                          &std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    const qsizetype scope = name.lastIndexOf(QLatin1String("::"));
    return scope < 0 ? name : name.mid(scope + 2);
}

QString applicationErrorText(const QString& kind, const QString& module, const QString& message)
{
    // Both values go into one arg() call, so a "%2" inside the kind is not taken for a
    // placeholder.
    QString text = QCoreApplication::translate("app::Application", "Exception %1 in module %2.\n").arg(kind, module);
    text += message;
    if (!message.isEmpty() && !message.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    text += QLatin1Char('\n');
    return text;
}

// Members are initialised in the order the class declares them, which matters here: the main
// window is given the collation, and the About box is given the main window.
ProgramWindows::ProgramWindows(const lineops::TextSettings& settings, ui::ErrorDisplay& errors,
                               ui::FileDialogRunner& dialogs)
    : m_collation(settings),
      m_mainWindow(std::make_unique<ui::MainWindow>(settings, m_collation, errors, dialogs)),
      m_aboutBox(std::make_unique<ui::AboutBox>(errors, m_mainWindow.get()))
{
    m_mainWindow->setAboutBox(m_aboutBox.get());
}

// The About box is a child of the main window; it must go first.
ProgramWindows::~ProgramWindows()
{
    m_aboutBox.reset();
}

int runGuarded(ui::MessageBoxes& boxes, const QString& module, const std::function<void()>& startUp,
               const std::function<int()>& eventLoop)
{
    try {
        // Only start-up is inside the try block; an exception that leaves eventLoop() is not
        // reported here.
        startUp();
    } catch (const std::exception& error) {
        boxes.critical(nullptr, QCoreApplication::translate("app::Application", "Application Error"),
                       applicationErrorText(errorKindName(error), module, QString::fromLocal8Bit(error.what())));
        return 1;
    } catch (...) {
        // Something thrown that is not a std::exception has no message, so the report is just its
        // first line and the closing line break.
        boxes.critical(nullptr, QCoreApplication::translate("app::Application", "Application Error"),
                       applicationErrorText(QStringLiteral("unknown"), module, QString()));
        return 1;
    }
    return eventLoop();
}

} // namespace app
