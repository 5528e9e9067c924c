// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window's components by object name, which the tests find them
// by, and the members that hold them:
//
//   Form1                                      this window
//   CoolBar2, ToolBar2                         m_menuBand, m_menuBar
//   File1, N1, Help1                           m_fileMenu, its separator, m_helpMenu
//   New1, Exit1, About1                        the actions m_newFile, m_exit, m_about
//   OpenFile1, SaveToFile1, WebSite1           the actions m_openFile, m_saveToFile, m_webSite
//   Deduplicate1, SortOnly1, CountDupes1       the actions m_deduplicate, m_sortOnly, m_countDupes
//   Recent1, Operations1, Options1             m_recentMenu, m_operationsMenu, m_optionsMenu
//   ChoicesShown                               m_choicesShown: the options that are not the default
//   CoolBar1, ToolBar1                         m_toolBand, m_toolBar
//   ToolButton12, ToolButton1, ToolButton6     the buttons of m_newFile, m_openFile, m_saveToFile
//   ToolButton2, ToolButton8, ToolButton9      the buttons of m_deduplicate, m_sortOnly, m_countDupes
//   ToolButton3, ToolButton5                   the buttons of m_about, m_exit
//   ToolButton7, ToolButton11, ToolButton4,    the tool bar's separators
//   ToolButton10
//   Panel4, Image3                             m_namesPanel and its picture
//   Edit1, Edit3 (Label1, Label6)              m_sourceName, m_sourceLines (and their captions)
//   Edit2, Edit4 (Label3, Label7)              m_outputName, m_savedLines (and their captions)
//   Panel1, Image1, Label5                     m_optionsPanel, its picture and its banner
//   CheckBox1, CheckBox2                       m_viewSource, m_viewSaved
//   RichEdit1                                  m_viewer
//   Panel2, Image2                             m_statusPanel and its picture
//   Label4, Label2, ProgressPanel              m_status, m_webLink, m_progress

#include "window/backgroundwork.h"
#include "window/choices.h"
#include "window/filedialogs.h"

#include <lineops/collation.h>
#include <lineops/operations.h>
#include <lineops/outputname.h>
#include <lineops/settings.h>

#include <QSettings>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QKeySequence;
class QCheckBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QToolBar;

namespace ui {

class AboutBox;
class ClickableLabel;
class ErrorDisplay;
class PictureBand;
class PicturePanel;
class ProgressPanel;
class ViewerPane;

// The main window: the tool bar and the menu band with the commands, the
// source and save-to boxes with their line counts, the view switches, the
// viewer pane and the status line. Each command reads the two names as the
// boxes hold them, runs a line operation and shows what came of it; an error
// ends the command where it arose and goes to the error display. Commands run
// one at a time; their line operations and loads run off this thread (see
// BackgroundWork), and a cancel ends a command quietly, with no error shown.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    // The collation must outlive the window; `settings` tell the viewer pane
    // and the output-name rule how file bytes are encoded.
    MainWindow(const lineops::TextSettings& settings, const lineops::LineCollation& collation, ErrorDisplay& errors,
               FileDialogRunner& dialogs, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The box the About command shows; it is made after the main window.
    void setAboutBox(AboutBox* aboutBox) noexcept { m_aboutBox = aboutBox; }

    // Sees every progress report of the commands' background work; for tests.
    void setWorkProbe(WorkProbe* probe) noexcept { m_workProbe = probe; }

    // The names the program was started with, or dropped on the window: the
    // source is taken as Open File takes a chosen one (its output name
    // proposed, shown in the pane if the switch says so); a non-empty
    // `output` then replaces the proposed output name. Errors go to the error
    // display.
    void useFiles(const QString& source, const QString& output = {});

    // Where the window's size and place, the two View switches and each file
    // dialog's last folder and filter are kept between runs:
    // $XDG_CONFIG_HOME/brimsel/brimsel.conf.
    static std::unique_ptr<QSettings> userSettings();
    // Takes what `settings` hold now (anything missing or unreadable keeps
    // its default) and writes them back there when the window closes.
    void rememberIn(std::unique_ptr<QSettings> settings);
    void saveSettings();

    const FileDialog& openDialog() const noexcept { return m_openDialog; }
    const FileDialog& saveDialog() const noexcept { return m_saveDialog; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The commands. Each may throw; runCommand runs them inside the error
    // display's guard.
    void newFile();
    void openFile();
    void saveToFile();
    void deduplicate();
    void sortOnly();
    void countDupes();
    void showAbout();
    void exitProgram();
    void openWebSite();

    void createCommands();
    QAction* addCommand(const QString& text, const QString& caption, const QKeySequence& shortcut,
                        void (MainWindow::*handler)());
    void runCommand(void (MainWindow::*handler)());
    void runCommand(const std::function<void()>& command);
    // Both names into their boxes (an empty `output` is proposed), then the
    // source into the pane if the switch says so.
    void useSource(const QString& name, const QString& output);

    void createOptionsMenu();
    // The items of the Options menu as m_choices says, and the summary
    // beside the switches.
    void showChoices();
    void chooseLists(bool subtract);
    void placeChoicesShown();
    void restoreChoices(const QSettings& stored);
    void saveChoices(QSettings& stored) const;

public:
    // What the Options menu says now; for tests.
    const Choices& choices() const noexcept { return m_choices; }

private:
    void updateRecentMenu();
    void createComponents();
    void createMenuBand();
    void createToolBar();
    void createFileNamesPanel();
    void createOptionsPanel();
    void createStatusPanel();
    void setFocusOrder();
    void placeStatusPanelControls();
    void placeNameBoxes();
    void addToolButton(const char* name, QAction* command, int picture);
    void addSeparator(const char* name);
    QLabel* addLabel(QWidget* panel, const char* name, const QString& text, int left, int top);
    QLineEdit* addEdit(QWidget* panel, const char* name, const QFont& font, int left, int top, int width);
    static int widthForDigits(const QLineEdit& box, int digits);
    int leastWidth() const;

    void giveMenuBandTheKeyboard();
    static bool isAltCharacter(const QEvent* event);
    // Accepts a drag of local files; anything else is not offered.
    static bool takeDrag(QEvent* event);
    void dropFiles(const QDropEvent& drop, bool asOutput);
    // Takes a remembered window geometry unless it is damaged.
    void restoreSize(const QByteArray& geometry);
    void fitToScreen();
    bool filterDrop(QObject* watched, QEvent* event);
    static void highlightFirstItem(QMenu& menu);
    void setStatus(const QString& text);
    // The work of one command, with the tool bar and the menu band disabled
    // while it lives.
    BackgroundWork backgroundWork();
    // Runs the operation on the two names with the choices made and says so
    // in the status line, also when it fails or is cancelled; false when the
    // user would not have the source replaced.
    bool runLineOperation(BackgroundWork& work, Command command, lineops::SourcesOperation operation);
    void runCommandOperation(Command command, lineops::SourcesOperation operation);
    struct RunCounts {
        std::uint64_t read = 0;
        std::uint64_t written = 0;
    };
    QString statusAfterRun(Command command, const RunCounts& counts) const;
    // The names the source box holds, one or several.
    std::vector<std::string> sourceNames() const;
    void rememberRecent(const QStringList& names);
    // Shows the file in the viewer pane; a cancelled load leaves the pane as it was.
    void showInViewer(BackgroundWork& work, const std::string& fileName);
    void showOutput(BackgroundWork& work);

    static std::string fileNameOf(const QLineEdit* box);

    const lineops::LineCollation& m_collation;
    lineops::TextSettings m_settings;
    lineops::LeadBytes m_leadBytes;
    ErrorDisplay& m_errors;
    AboutBox* m_aboutBox = nullptr;
    WorkProbe* m_workProbe = nullptr;
    bool m_commandRunning = false;
    bool m_closeWhenDone = false;
    double m_scale = 1.0;
    // What the line-count boxes are wider than designed, and the size the
    // window opens at when nothing remembered says otherwise.
    int m_countsWiden = 0;
    QSize m_defaultSize;

    Choices m_choices;
    std::unique_ptr<QSettings> m_remembered;
    FileDialog m_openDialog;
    FileDialog m_saveDialog;
    FileDialog m_listDialog;

    QAction* m_newFile = nullptr;
    QAction* m_openFile = nullptr;
    QAction* m_saveToFile = nullptr;
    QAction* m_deduplicate = nullptr;
    QAction* m_sortOnly = nullptr;
    QAction* m_countDupes = nullptr;
    QAction* m_about = nullptr;
    QAction* m_exit = nullptr;
    QAction* m_webSite = nullptr;

    PictureBand* m_menuBand = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_recentMenu = nullptr;
    QMenu* m_operationsMenu = nullptr;
    QMenu* m_optionsMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    // The Options menu's items, by what they choose.
    struct OptionActions {
        QAction* alphabetical = nullptr;
        QAction* firstOccurrence = nullptr;
        QAction* byCount = nullptr;
        QAction* reverse = nullptr;
        QAction* caseSensitive = nullptr;
        QAction* naturalNumbers = nullptr;
        QAction* allLines = nullptr;
        QAction* repeated = nullptr;
        QAction* unique = nullptr;
        QAction* subtract = nullptr;
        QAction* common = nullptr;
        QAction* clearLists = nullptr;
        QAction* crLf = nullptr;
        QAction* lf = nullptr;
        QAction* defaults = nullptr;
    };

    std::unique_ptr<OptionActions> m_optionActions;
    QLabel* m_choicesShown = nullptr;
    QStringList m_recent;

    PictureBand* m_toolBand = nullptr;
    QToolBar* m_toolBar = nullptr;

    PicturePanel* m_namesPanel = nullptr;
    QLineEdit* m_sourceName = nullptr;
    QLineEdit* m_sourceLines = nullptr;
    QLineEdit* m_outputName = nullptr;
    QLineEdit* m_savedLines = nullptr;

    PicturePanel* m_optionsPanel = nullptr;
    QCheckBox* m_viewSource = nullptr;
    QCheckBox* m_viewSaved = nullptr;

    ViewerPane* m_viewer = nullptr;

    PicturePanel* m_statusPanel = nullptr;
    QLabel* m_status = nullptr;
    ClickableLabel* m_webLink = nullptr;
    ProgressPanel* m_progress = nullptr;
};

} // namespace ui
