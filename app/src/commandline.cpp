// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandline.h"

#include <brimsel/versionnotice.h>
#include <lineops/errors.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QUrl>
#include <QtGlobal>

namespace app {

namespace {

// A name typed on the command line as a usage error shows it: its control
// characters escaped, so that it cannot drive the terminal it is printed on.
QString shownName(const QString& name)
{
    return QFile::decodeName(
        QByteArray::fromStdString(lineops::quotedForMessage(QFile::encodeName(name).toStdString())));
}

QStringList shownNames(const QStringList& names)
{
    QStringList shown;
    for (const QString& name : names)
        shown << shownName(name);
    return shown;
}

// QApplication reads these from the same arguments; they are taken here only
// so that they are no usage error.
void addQtOptions(QCommandLineParser& parser)
{
    // Naming a value makes each of these options consume the next argument, so in "-style Fusion
    // a.txt" the word Fusion is not mistaken for the source file.
    for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry",
                             "qwindowtitle", "title", "qwindowicon", "icon", "style", "stylesheet", "session",
                             "display", "name", "visual", "fontengine", "dialogs"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // These are plain switches. Given a value name, they would swallow the file name that follows
    // them.
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// Written out rather than from QCommandLineParser::helpText(), which needs the
// application object that must not be made before the display is known.
const char* const kHelp = QT_TRANSLATE_NOOP(
    "app::CommandLine", "Usage: %1 [OPTION]... [SOURCE [OUTPUT]]\n"
                        "Remove duplicate lines, sort and count the lines of text files, in a window.\n"
                        "SOURCE (a path or a file: address) starts as the source file, OUTPUT as the\n"
                        "output file; brimsel-cli does the same from the shell.\n"
                        "\n"
                        "  -h, --help     display this help and exit\n"
                        "      --version  output version information and exit\n"
                        "\n"
                        "Qt's own options, such as -style NAME or -platform NAME, are taken as well.\n");

// The name shown in the help and usage texts. Unlike the window title it keeps its casing and any
// extension: "/opt/Line.Tool" gives "Line.Tool". An empty argument list or a path ending in a
// slash gives "brimsel".
QString programName(const QStringList& arguments)
{
    const QString path = arguments.value(0);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return name.isEmpty() ? QStringLiteral("brimsel") : name;
}

// A file: address of another machine is no file here; one of this machine
// ("localhost" or no host) is its path.
bool namesAnotherMachine(const QString& argument)
{
    const QUrl url(argument);
    return url.isLocalFile() && !url.host().isEmpty() &&
           url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0 &&
           url.host().compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) != 0;
}

CommandLine usageError(const QString& program, const QString& why)
{
    CommandLine result;
    result.action = CommandLine::Action::UsageError;
    result.text = QCoreApplication::translate("app::CommandLine", "%1: %2\nTry '%1 --help' for more information.\n")
                      .arg(program, why);
    return result;
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments, const QString& workingFolder)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOption(help);
    parser.addOption(version);
    addQtOptions(parser);

    const QString program = programName(arguments);
    CommandLine result;
    if (!parser.parse(arguments))
        return usageError(program, parser.errorText());
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::ShowHelp;
        result.text = QCoreApplication::translate("app::CommandLine", kHelp).arg(program);
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Action::ShowVersion;
        result.text = QStringLiteral("brimsel %1\n%2")
                          .arg(QStringLiteral(BRIMSEL_VERSION), QString::fromUtf8(brimsel::kVersionNotice));
        return result;
    }
    const QStringList names = parser.positionalArguments();
    if (names.size() > 2)
        return usageError(program, QCoreApplication::translate(
                                       "app::CommandLine", "too many names: only SOURCE and OUTPUT are taken, not '%1'")
                                       .arg(shownNames(names.mid(2)).join(QStringLiteral("' '"))));
    for (const QString& name : names)
        if (namesAnotherMachine(name))
            return usageError(program,
                              QCoreApplication::translate("app::CommandLine", "'%1' is a file of another machine")
                                  .arg(shownName(name)));
    // "--" keeps a name that is "--" itself from being taken for the end of the options again.
    result.files = startFilesFromArguments(QStringList{program, QStringLiteral("--")} + parser.positionalArguments(),
                                           workingFolder);
    return result;
}

// Looks at the environment alone and does not try to connect, so a display that is named but
// cannot be reached still gives an empty result. The text has no closing full stop because main()
// adds one.
QString missingDisplayMessage()
{
    // A variable that is set but empty counts as missing. One non-empty variable of the three is
    // enough.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {};
    return QStringLiteral("there is no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                          "brimsel-cli works without one");
}

} // namespace app
