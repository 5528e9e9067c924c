// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/mainwindow.h"

#include "window/aboutbox.h"
#include "window/artwork.h"
#include "window/bands.h"
#include "window/busycursor.h"
#include "window/errordisplay.h"
#include "window/productsettings.h"
#include "window/progresspanel.h"

#include <lineops/operations.h>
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
#include <QMenu>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QSettings>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <algorithm>

namespace ui {

namespace {
const char* const kStatusCreated = QT_TRANSLATE_NOOP("ui::MainWindow", "Status: New file created.");
const char* const kStatusCancelled = QT_TRANSLATE_NOOP("ui::MainWindow", "Status: Cancelled, the output is unchanged.");
const char* const kStatusShowingCancelled =
    QT_TRANSLATE_NOOP("ui::MainWindow", "Status: New file created; showing it was cancelled.");
} // namespace

MainWindow::MainWindow(const lineops::TextSettings& settings, const lineops::LineCollation& collation,
                       ErrorDisplay& errors, FileDialogRunner& dialogs, QWidget* parent)
    : QWidget(parent),
      m_collation(collation),
      m_settings(settings),
      m_leadBytes(lineops::leadBytesOf(settings.charset)),
      m_errors(errors),
      m_scale(LayoutScale(*this).ratio()),
      m_openDialog(dialogs, FileDialogKind::Open, openDialogFilters()),
      m_saveDialog(dialogs, FileDialogKind::Save)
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
// where both offer it. The texts with an access key are the menu items'; the
// tool bar shows them without the mark.
void MainWindow::createCommands()
{
    m_newFile = addCommand(tr("&New"), &MainWindow::newFile);
    m_newFile->setObjectName(QStringLiteral("New1"));
    m_openFile = addCommand(tr("Open File"), &MainWindow::openFile);
    m_saveToFile = addCommand(tr("Save to file"), &MainWindow::saveToFile);
    m_deduplicate = addCommand(tr("Deduplicate"), &MainWindow::deduplicate);
    m_sortOnly = addCommand(tr("Sort Only"), &MainWindow::sortOnly);
    m_countDupes = addCommand(tr("Count Dupes"), &MainWindow::countDupes);
    m_about = addCommand(tr("&About"), &MainWindow::showAbout);
    m_about->setObjectName(QStringLiteral("About1"));
    m_exit = addCommand(tr("&Exit"), &MainWindow::exitProgram);
    m_exit->setObjectName(QStringLiteral("Exit1"));
}

QAction* MainWindow::addCommand(const QString& text, void (MainWindow::*handler)())
{
    auto* action = new QAction(text, this);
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
    m_status->adjustSize();
    placeStatusPanelControls();
}

// The names are read here, on this thread; the operation runs on another.
void MainWindow::runLineOperation(BackgroundWork& work, lineops::LineOperation operation)
{
    const std::string source = fileNameOf(m_sourceName);
    const std::string output = fileNameOf(m_outputName);
    try {
        work.run(WorkKind::LineOperation, [&](lineops::Progress& progress) {
            operation(source, output, m_collation, lineops::watchedBy(progress));
        });
    } catch (const lineops::ECancelled&) {
        // The previous run's outcome would read as this one's.
        setStatus(tr(kStatusCancelled));
        throw;
    }
    setStatus(tr(kStatusCreated));
}

void MainWindow::showInViewer(BackgroundWork& work, const std::string& fileName)
{
    FileLoad load(*m_viewer, fileName);
    work.run(WorkKind::Load, [&](lineops::Progress& progress) { load.run(&progress); });
    load.showIn(*m_viewer);
}

// The output is already written when its load is cancelled. The pane and
// both counts stay as they were before the command, all of the files they
// showed; the status line says that the new file exists and is not shown.
void MainWindow::showOutput(BackgroundWork& work)
{
    try {
        showInViewer(work, fileNameOf(m_outputName));
    } catch (const lineops::ECancelled&) {
        setStatus(tr(kStatusShowingCancelled));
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

// The chosen name goes into the source box and its proposed output name into
// the save-to box, replacing what was typed there.
void MainWindow::openFile()
{
    const std::optional<QString> chosen = m_openDialog.execute(this);
    if (chosen)
        useSource(*chosen, {});
}

void MainWindow::useSource(const QString& name, const QString& output)
{
    const QString formerSource = m_sourceName->text();
    const QString formerOutput = m_outputName->text();
    m_sourceName->setText(name);
    const std::string source = QFile::encodeName(name).toStdString();
    m_outputName->setText(
        output.isEmpty() ? QFile::decodeName(QByteArray::fromStdString(lineops::ProposeOutputName(source, m_leadBytes)))
                         : output);
    if (m_viewSource->isChecked()) {
        BusyCursor busy;
        BackgroundWork work = backgroundWork();
        try {
            showInViewer(work, source);
        } catch (const lineops::ECancelled&) {
            // The pane and its count still show the former file: so do the names.
            m_sourceName->setText(formerSource);
            m_outputName->setText(formerOutput);
            throw;
        }
        m_sourceLines->setText(QString::number(m_viewer->lineCount()));
    }
}

// Only names the output; nothing is written.
void MainWindow::saveToFile()
{
    if (const std::optional<QString> chosen = m_saveDialog.execute(this))
        m_outputName->setText(*chosen);
}

void MainWindow::deduplicate()
{
    BusyCursor busy;
    BackgroundWork work = backgroundWork();
    runLineOperation(work, lineops::deduplicate);
    if (m_viewSaved->isChecked()) {
        showOutput(work);
        m_savedLines->setText(QString::number(m_viewer->lineCount()));
    }
}

// Sort Only shows its output but leaves the saved-lines box alone.
void MainWindow::sortOnly()
{
    BusyCursor busy;
    BackgroundWork work = backgroundWork();
    runLineOperation(work, lineops::sortOnly);
    if (m_viewSaved->isChecked())
        showOutput(work);
}

// Count Dupes empties the pane first, whatever the switch says, and leaves
// the saved-lines box alone.
void MainWindow::countDupes()
{
    BusyCursor busy;
    BackgroundWork work = backgroundWork();
    m_viewer->clear();
    runLineOperation(work, lineops::countDupes);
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
