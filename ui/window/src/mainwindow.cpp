// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/mainwindow.h"

#include "window/aboutbox.h"
#include "window/artwork.h"
#include "window/bands.h"
#include "window/busycursor.h"
#include "window/errordisplay.h"
#include "window/fonts.h"
#include "window/productsettings.h"
#include "window/progresspanel.h"

#include <lineops/errors.h>
#include <lineops/operations.h>
#include <lineops/sourcetext.h>
#include <viewer/fileload.h>
#include <viewer/viewerpane.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QSettings>
#include <QShowEvent>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace ui {

namespace {
const char* const kStatusCreated = QT_TRANSLATE_NOOP("ui::MainWindow", "Status: New file created.");
const char* const kStatusCancelled = QT_TRANSLATE_NOOP("ui::MainWindow", "Status: Cancelled, the output is unchanged.");
const char* const kStatusShowingCancelled =
    QT_TRANSLATE_NOOP("ui::MainWindow", "Status: New file created. It is not shown: loading it was cancelled.");
const char* const kStatusNotShown =
    QT_TRANSLATE_NOOP("ui::MainWindow", "Status: New file created. It could not be shown.");
const char* const kStatusFailed = QT_TRANSLATE_NOOP("ui::MainWindow", "Status: Failed, the output is unchanged.");
} // namespace

MainWindow::MainWindow(const lineops::TextSettings& settings, const lineops::LineCollation& collation,
                       ErrorDisplay& errors, FileDialogRunner& dialogs, QWidget* parent)
    : QWidget(parent),
      m_collation(collation),
      m_settings(settings),
      m_leadBytes(lineops::leadBytesOf(settings.charset)),
      m_errors(errors),
      m_scale(LayoutScale(*this).ratio() * desktopTextRatio()),
      m_openDialog(dialogs, FileDialogKind::Open, openDialogFilters()),
      m_saveDialog(dialogs, FileDialogKind::Save),
      m_listDialog(dialogs, FileDialogKind::Open, openDialogFilters())
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(product::kName));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, themed(white, QPalette::Base, Qt::white));
    setPalette(white);
    setAcceptDrops(true);
    createCommands();
    createComponents();
    connect(m_webLink, &ClickableLabel::clicked, this, [this] { runCommand(&MainWindow::openWebSite); });
}

MainWindow::~MainWindow() = default;

// One action per command: the menu band and the tool bar show the same one
// where both offer it, each with its shortcut, which the menus show beside
// it and the tool buttons in their tips. The texts with an access key are
// the menu items'; the tool bar shows its own caption without the mark.
void MainWindow::createCommands()
{
    m_newFile = addCommand(tr("&New"), tr("New"), QKeySequence::New, &MainWindow::newFile);
    m_newFile->setObjectName(QStringLiteral("New1"));
    m_openFile = addCommand(tr("&Open File\u2026"), tr("Open File"), QKeySequence::Open, &MainWindow::openFile);
    m_openFile->setObjectName(QStringLiteral("OpenFile1"));
    m_saveToFile =
        addCommand(tr("&Save to file\u2026"), tr("Save to file"), QKeySequence::Save, &MainWindow::saveToFile);
    m_saveToFile->setObjectName(QStringLiteral("SaveToFile1"));
    m_deduplicate =
        addCommand(tr("&Deduplicate"), tr("Deduplicate"), QKeySequence(Qt::CTRL | Qt::Key_1), &MainWindow::deduplicate);
    m_deduplicate->setObjectName(QStringLiteral("Deduplicate1"));
    m_sortOnly =
        addCommand(tr("Sort &Only"), tr("Sort Only"), QKeySequence(Qt::CTRL | Qt::Key_2), &MainWindow::sortOnly);
    m_sortOnly->setObjectName(QStringLiteral("SortOnly1"));
    m_countDupes =
        addCommand(tr("&Count Dupes"), tr("Count Dupes"), QKeySequence(Qt::CTRL | Qt::Key_3), &MainWindow::countDupes);
    m_countDupes->setObjectName(QStringLiteral("CountDupes1"));
    m_about = addCommand(tr("&About"), tr("About"), QKeySequence(Qt::Key_F1), &MainWindow::showAbout);
    m_about->setObjectName(QStringLiteral("About1"));
    // The link label's command, for the keyboard.
    m_webSite = addCommand(tr("&Web Site"), tr("Web Site"), QKeySequence(), &MainWindow::openWebSite);
    m_webSite->setObjectName(QStringLiteral("WebSite1"));
    m_exit = addCommand(tr("&Exit"), tr("Exit"), QKeySequence(Qt::CTRL | Qt::Key_Q), &MainWindow::exitProgram);
    m_exit->setObjectName(QStringLiteral("Exit1"));
}

QAction* MainWindow::addCommand(const QString& text, const QString& caption, const QKeySequence& shortcut,
                                void (MainWindow::*handler)())
{
    auto* action = new QAction(text, this);
    action->setIconText(caption);
    action->setShortcut(shortcut);
    // Heard wherever the focus is in the window, with or without the menus.
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    connect(action, &QAction::triggered, this, [this, handler] { runCommand(handler); });
    return action;
}

// One command at a time: while one waits for its background work, input is
// dropped, and whatever still gets through (a programmatic trigger) is refused
// here. A cancel the user asked for is no error.
void MainWindow::runCommand(void (MainWindow::*handler)())
{
    runCommand([this, handler] { (this->*handler)(); });
}

void MainWindow::runCommand(const std::function<void()>& command)
{
    if (m_commandRunning)
        return;
    {
        const QScopedValueRollback<bool> running(m_commandRunning, true);
        m_errors.guard([&command] {
            try {
                command();
            } catch (const lineops::ECancelled&) {
            }
        });
    }
    if (m_closeWhenDone)
        close();
}

// Closing while a command runs cancels its work (see BackgroundWork); the
// window closes as soon as the command has ended.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_commandRunning) {
        m_closeWhenDone = true;
        event->ignore();
        return;
    }
    saveSettings();
    QWidget::closeEvent(event);
}

// However large its fonts or its remembered size, the window opens within
// the screen's free room.
void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        fitToScreen();
}

void MainWindow::useFiles(const QString& source, const QString& output)
{
    runCommand([&] { useSource(source, output); });
}

std::string MainWindow::fileNameOf(const QLineEdit* box)
{
    return QFile::encodeName(box->text()).toStdString();
}

void MainWindow::setStatus(const QString& text)
{
    m_status->setText(text);
    m_status->setToolTip(QString());
    placeStatusPanelControls();
}

std::vector<std::string> MainWindow::sourceNames() const
{
    std::vector<std::string> names;
    for (const QString& name : splitSourceNames(m_sourceName->text()))
        names.push_back(QFile::encodeName(name).toStdString());
    return names;
}

namespace {

// Whether `output` names one of the sources: the same file under any name.
bool namesASource(const std::vector<std::string>& sources, const std::string& output)
{
    std::error_code error;
    for (const std::string& source : sources)
        if (std::filesystem::equivalent(source, output, error))
            return true;
    return false;
}

} // namespace

QString MainWindow::statusAfterRun(Command command, const RunCounts& counts) const
{
    const QLocale locale;
    const QString read = locale.toString(static_cast<qulonglong>(counts.read));
    const QString written = locale.toString(static_cast<qulonglong>(counts.written));
    const QString removed =
        locale.toString(static_cast<qulonglong>(counts.read - std::min(counts.read, counts.written)));
    const bool plain = m_choices.subtract.isEmpty() && m_choices.common.isEmpty() &&
                       m_choices.occurrences == lineops::Occurrences::Any;
    QString numbers;
    if (command == Command::CountDupes)
        numbers = tr("%1 distinct lines counted in %2 lines.").arg(written, read);
    else if (command == Command::SortOnly && plain)
        numbers = tr("%1 lines sorted.").arg(written);
    else if (command == Command::Deduplicate && plain)
        numbers = tr("%1 of %2 lines kept, %3 duplicates removed.").arg(written, read, removed);
    else
        numbers = tr("%1 of %2 lines kept, %3 removed.").arg(written, read, removed);
    return tr(kStatusCreated) + QLatin1Char(' ') + numbers;
}

// The names are read here, on this thread; the operation runs on another.
// A run that would replace one of its sources asks first; false when the
// user says no, and nothing was done.
bool MainWindow::runLineOperation(BackgroundWork& work, Command command, lineops::SourcesOperation operation)
{
    if (const QString misfit = m_choices.misfit(command); !misfit.isEmpty())
        throw lineops::Error(misfit.toLocal8Bit().toStdString());
    const std::vector<std::string> sources = sourceNames();
    const std::string output = fileNameOf(m_outputName);
    const bool replacesSource = namesASource(sources, output);
    if (replacesSource &&
        !m_errors.ask(tr("Replace the source file \u201C%1\u201D with the output?")
                          .arg(QFile::decodeName(QByteArray::fromStdString(lineops::nameForMessage(output))))))
        return false;
    // What the status said belongs to the run before.
    setStatus(tr("Status:"));
    lineops::OperationOptions options = m_choices.options();
    lineops::OperationResult result;
    try {
        work.run(WorkKind::LineOperation, [&](lineops::Progress& progress) {
            options.progress = &progress;
            result = operation(sources, output, m_collation, options);
        });
    } catch (const lineops::ECancelled&) {
        // The previous run's outcome would read as this one's.
        setStatus(tr(kStatusCancelled));
        throw;
    } catch (...) {
        setStatus(tr(kStatusFailed));
        throw;
    }
    // The output is made. The lines the operation read and wrote, as it
    // counted them on its way, say what came of it.
    setStatus(statusAfterRun(command, RunCounts{result.linesRead, result.linesWritten}));
    const QString written = QString::number(result.linesWritten);
    m_savedLines->setText(written);
    // The source now holds the output: so do its count and the pane.
    if (replacesSource) {
        m_sourceLines->setText(written);
        if (!m_viewSaved->isChecked())
            m_viewer->clear();
    }
    return true;
}

void MainWindow::showInViewer(BackgroundWork& work, const std::string& fileName)
{
    FileLoad load(*m_viewer, fileName);
    work.run(WorkKind::Load, [&](lineops::Progress& progress) { load.run(&progress); });
    load.showIn(*m_viewer);
}

// The output is already written when its load fails or is cancelled. The
// pane stays as it was, and the status line says that the new file exists
// and is not shown.
void MainWindow::showOutput(BackgroundWork& work)
{
    try {
        showInViewer(work, fileNameOf(m_outputName));
    } catch (const lineops::ECancelled&) {
        setStatus(tr(kStatusShowingCancelled));
        throw;
    } catch (...) {
        setStatus(tr(kStatusNotShown));
        throw;
    }
}

// Everything that takes no input while the work runs looks so: the commands,
// the names and the switches.
BackgroundWork MainWindow::backgroundWork()
{
    return BackgroundWork(*this, *m_progress, m_workProbe,
                          QList<QWidget*>{m_toolBar, m_menuBar, m_sourceName, m_outputName, m_viewSource, m_viewSaved});
}

// Starts anew: empty pane, empty names, zero counts. The status line, the
// switches and what the dialogs remember stay.
void MainWindow::newFile()
{
    m_viewer->clear();
    m_sourceName->clear();
    m_outputName->clear();
    m_sourceLines->setText(QStringLiteral("0"));
    m_savedLines->setText(QStringLiteral("0"));
}

// The chosen names go into the source box and the first one's proposed
// output name into the save-to box, replacing what was typed there.
void MainWindow::openFile()
{
    const std::optional<QStringList> chosen = m_openDialog.executeMany(this);
    if (chosen)
        useSource(joinSourceNames(*chosen), {});
}

// The names, the counts and the pane change together: a source that cannot
// be shown leaves all of them, and the status line, as they were. The pane
// shows the first source, or nothing when the switch is off; the count is
// of every source. The output named before is no longer the one the boxes
// describe.
void MainWindow::useSource(const QString& name, const QString& output)
{
    const QStringList names = splitSourceNames(name);
    std::vector<std::string> encoded;
    for (const QString& each : names)
        encoded.push_back(QFile::encodeName(each).toStdString());
    const QString proposed =
        output.isEmpty()
            ? QFile::decodeName(QByteArray::fromStdString(lineops::ProposeTextOutputName(encoded.front(), m_leadBytes)))
            : output;
    BusyCursor busy;
    BackgroundWork work = backgroundWork();
    if (m_viewSource->isChecked())
        work.expect(names.size() > 1 ? QList{WorkKind::Load, WorkKind::Count} : QList{WorkKind::Load});
    std::optional<std::int64_t> lines;
    if (m_viewSource->isChecked()) {
        showInViewer(work, encoded.front());
        if (names.size() == 1)
            lines = m_viewer->textLineCount();
    } else {
        m_viewer->clear();
    }
    // A count that cannot be had (a name typed for a file still to come) is
    // left open: nothing asked to read the file.
    if (!lines) {
        try {
            work.run(WorkKind::Count, [&](lineops::Progress& progress) {
                lines = static_cast<std::int64_t>(
                    lineops::countSourceLines(encoded, lineops::LineEnd::Breaks, true, &progress));
            });
        } catch (const lineops::Error&) {
        }
    }
    m_sourceName->setText(name);
    m_outputName->setText(proposed);
    m_sourceLines->setText(lines ? QString::number(*lines) : QString());
    m_savedLines->clear();
    setStatus(tr("Status:"));
    rememberRecent(names);
}

// Only names the output; nothing is written.
void MainWindow::saveToFile()
{
    if (const std::optional<QString> chosen = m_saveDialog.execute(this))
        m_outputName->setText(*chosen);
}

void MainWindow::deduplicate()
{
    runCommandOperation(Command::Deduplicate, lineops::deduplicateSources);
}

void MainWindow::sortOnly()
{
    runCommandOperation(Command::SortOnly, lineops::sortOnlySources);
}

// Count Dupes empties the pane first, whatever the switch says.
void MainWindow::countDupes()
{
    runCommandOperation(Command::CountDupes, lineops::countDupesSources);
}

// Every operation shows its output when the switch says so, and its line
// count goes into the saved-lines box.
void MainWindow::runCommandOperation(Command command, lineops::SourcesOperation operation)
{
    BusyCursor busy;
    BackgroundWork work = backgroundWork();
    work.expect(m_viewSaved->isChecked() ? QList{WorkKind::LineOperation, WorkKind::Load}
                                         : QList{WorkKind::LineOperation});
    if (command == Command::CountDupes)
        m_viewer->clear();
    if (!runLineOperation(work, command, operation))
        return;
    if (m_viewSaved->isChecked())
        showOutput(work);
}

void MainWindow::showAbout()
{
    if (m_aboutBox)
        m_aboutBox->exec();
}

void MainWindow::exitProgram()
{
    close();
}

void MainWindow::openWebSite()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(product::kWebAddress)));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_statusPanel && event->type() == QEvent::Resize)
        placeStatusPanelControls();
    if (watched == m_namesPanel && event->type() == QEvent::Resize)
        placeNameBoxes();
    if (watched == m_optionsPanel && event->type() == QEvent::Resize)
        placeChoicesShown();
    if (watched == m_progress && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        placeStatusPanelControls();
    if ((watched == m_sourceName || watched == m_outputName) && isAltCharacter(event))
        return true;
    if (filterDrop(watched, event))
        return true;
    if (event->type() == QEvent::Show)
        if (auto* menu = qobject_cast<QMenu*>(watched))
            highlightFirstItem(*menu);
    return QWidget::eventFilter(watched, event);
}

// The menus have no access keys, so a name box would take Alt with a letter
// as typing; it is not, on any desktop. AltGr composes without Alt.
bool MainWindow::isAltCharacter(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->modifiers().testFlag(Qt::AltModifier) && !key->modifiers().testFlag(Qt::ControlModifier) &&
           !key->text().isEmpty() && key->text().at(0).isPrint();
}

// A menu opened by the mouse highlights its first item too, as one opened by
// the keyboard does, so Enter runs it at once.
void MainWindow::highlightFirstItem(QMenu& menu)
{
    if (menu.activeAction())
        return;
    const QList<QAction*> items = menu.actions();
    const auto first = std::find_if(items.begin(), items.end(), [](const QAction* item) {
        return !item->isSeparator() && item->isEnabled() && item->isVisible();
    });
    if (first != items.end())
        menu.setActiveAction(*first);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::NoModifier) {
        // After the key's own dispatch has ended, as a lone Alt would.
        QTimer::singleShot(0, this, &MainWindow::giveMenuBandTheKeyboard);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// F10 does what Alt pressed on its own does: the menu band takes the keyboard
// with its first menu highlighted.
void MainWindow::giveMenuBandTheKeyboard()
{
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != this)
        target = this;
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::AltModifier);
    override.ignore();
    QCoreApplication::sendEvent(target, &override);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

} // namespace ui
