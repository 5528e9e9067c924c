#pragma once

#include "window/backgroundwork.h"
#include "window/filedialogs.h"

#include <lineops/collation.h>
#include <lineops/operations.h>
#include <lineops/outputname.h>
#include <lineops/settings.h>

#include <QWidget>

#include <string>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QToolBar;
class QToolButton;

namespace ui {

class ClickableLabel;
class ErrorDisplay;
class PictureBand;
class PicturePanel;
class ProgressPanel;
class TAboutBox;
class ViewerPane;

// The main window: the tool bar and the menu band with the commands, the
// source and save-to boxes with their line counts, the view switches, the
// viewer pane and the status line. Each command reads the two names as the
// boxes hold them, runs a line operation and shows what came of it; an error
// ends the command where it arose and goes to the error display. Commands run
// one at a time; their line operations and loads run off this thread (see
// BackgroundWork), and a cancel ends a command quietly, with no error shown.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // The collation must outlive the window; `settings` tell the viewer pane
    // and the output-name rule how file bytes are encoded.
    TForm1(const lineops::TextSettings& settings, const lineops::LineCollation& collation,
           ErrorDisplay& errors, FileDialogRunner& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // The box the About commands show; it is made after the main window.
    void setAboutBox(TAboutBox* aboutBox) noexcept { m_aboutBox = aboutBox; }

    // Sees every progress report of the commands' background work; for tests.
    void setWorkProbe(WorkProbe* probe) noexcept { m_workProbe = probe; }

    const FileDialog& openDialog() const noexcept { return OpenDialog1; }
    const FileDialog& saveDialog() const noexcept { return SaveDialog1; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The commands. Each may throw; the connections run them inside the
    // error display's guard.
    void ToolButton12Click();
    void New1Click();
    void ToolButton1Click();
    void ToolButton6Click();
    void ToolButton2Click();
    void ToolButton8Click();
    void ToolButton9Click();
    void ToolButton3Click();
    void About1Click();
    void ToolButton5Click();
    void Exit1Click();
    void Label2Click();

    void createComponents();
    void connectCommands();
    void createMenuBand();
    void createToolBar();
    void createFileNamesPanel();
    void createOptionsPanel();
    void createStatusPanel();
    void setFocusOrder();
    void placeStatusPanelControls();
    void showAboutBox();
    void giveMenuBandTheKeyboard();
    void setStatus(const QString& text);
    void runLineOperation(BackgroundWork& work, lineops::LineOperation operation);
    // Shows the file in the viewer pane; a cancelled load leaves the pane empty.
    void showInPane(BackgroundWork& work, const std::string& fileName);
    void runCommand(void (TForm1::*handler)());
    QToolButton* addToolButton(const char* name, const QString& caption, int picture);
    QAction* addSeparator(const char* name);
    QLabel* addLabel(QWidget* panel, const char* name, const QString& text, int left, int top);
    QLineEdit* addEdit(QWidget* panel, const char* name, int left, int top, int width);
    template <typename Sender, typename Signal>
    void connectGuarded(Sender* sender, Signal signal, void (TForm1::*handler)());

    static std::string fileNameOf(const QLineEdit* box);

    const lineops::LineCollation& m_collation;
    lineops::TextSettings m_settings;
    lineops::LeadBytes m_leadBytes;
    ErrorDisplay& m_errors;
    TAboutBox* m_aboutBox = nullptr;
    WorkProbe* m_workProbe = nullptr;
    bool m_commandRunning = false;
    double m_scale = 1.0;

    FileDialog OpenDialog1;
    FileDialog SaveDialog1;

    PictureBand* CoolBar2 = nullptr;
    QMenuBar* ToolBar2 = nullptr;
    QMenu* File1 = nullptr;
    QAction* New1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* About1 = nullptr;

    PictureBand* CoolBar1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolButton* ToolButton12 = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QToolButton* ToolButton6 = nullptr;
    QAction* ToolButton7 = nullptr;
    QToolButton* ToolButton2 = nullptr;
    QToolButton* ToolButton8 = nullptr;
    QAction* ToolButton11 = nullptr;
    QToolButton* ToolButton9 = nullptr;
    QAction* ToolButton4 = nullptr;
    QToolButton* ToolButton3 = nullptr;
    QAction* ToolButton10 = nullptr;
    QToolButton* ToolButton5 = nullptr;

    PicturePanel* Panel4 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* Edit4 = nullptr;

    PicturePanel* Panel1 = nullptr;
    QLabel* Label5 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;

    ViewerPane* RichEdit1 = nullptr;

    PicturePanel* Panel2 = nullptr;
    QLabel* Label4 = nullptr;
    ClickableLabel* Label2 = nullptr;
    ProgressPanel* ProgressPanel1 = nullptr;
};

} // namespace ui
