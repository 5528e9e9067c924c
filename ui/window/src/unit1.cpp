#include "window/unit1.h"

#include "window/artwork.h"
#include "window/bands.h"
#include "window/busycursor.h"
#include "window/errordisplay.h"
#include "window/productsettings.h"
#include "window/unit2.h"

#include <lineops/operations.h>
#include <viewer/fileload.h>
#include <viewer/viewerpane.h>

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace ui {

namespace {
const QString kStatusCreated = QStringLiteral("Status: New file created.");
}

TForm1::TForm1(const lineops::TextSettings& settings, const lineops::LineCollation& collation,
               ErrorDisplay& errors, FileDialogRunner& dialogs, QWidget* parent)
    : QWidget(parent),
      m_collation(collation),
      m_settings(settings),
      m_leadBytes(lineops::leadBytesOf(settings.charset)),
      m_errors(errors),
      m_scale(LayoutScale(*this).ratio()),
      OpenDialog1(dialogs, FileDialogKind::Open, openDialogFilters()),
      SaveDialog1(dialogs, FileDialogKind::Save)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(product::kName));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    createComponents();
    connectCommands();
}

TForm1::~TForm1() = default;

template <typename Sender, typename Signal>
void TForm1::connectGuarded(Sender* sender, Signal signal, void (TForm1::*handler)())
{
    connect(sender, signal, this, [this, handler] { runCommand(handler); });
}

// One command at a time: while one waits for its background work, input is
// dropped, and whatever still gets through (a programmatic trigger) is refused
// here. A cancel the user asked for is no error.
void TForm1::runCommand(void (TForm1::*handler)())
{
    if (m_commandRunning)
        return;
    const QScopedValueRollback<bool> running(m_commandRunning, true);
    m_errors.guard([this, handler] {
        try {
            (this->*handler)();
        } catch (const lineops::ECancelled&) {
        }
    });
}

void TForm1::connectCommands()
{
    connectGuarded(ToolButton12, &QToolButton::clicked, &TForm1::ToolButton12Click);
    connectGuarded(New1, &QAction::triggered, &TForm1::New1Click);
    connectGuarded(ToolButton1, &QToolButton::clicked, &TForm1::ToolButton1Click);
    connectGuarded(ToolButton6, &QToolButton::clicked, &TForm1::ToolButton6Click);
    connectGuarded(ToolButton2, &QToolButton::clicked, &TForm1::ToolButton2Click);
    connectGuarded(ToolButton8, &QToolButton::clicked, &TForm1::ToolButton8Click);
    connectGuarded(ToolButton9, &QToolButton::clicked, &TForm1::ToolButton9Click);
    connectGuarded(ToolButton3, &QToolButton::clicked, &TForm1::ToolButton3Click);
    connectGuarded(About1, &QAction::triggered, &TForm1::About1Click);
    connectGuarded(ToolButton5, &QToolButton::clicked, &TForm1::ToolButton5Click);
    connectGuarded(Exit1, &QAction::triggered, &TForm1::Exit1Click);
    connectGuarded(Label2, &ClickableLabel::clicked, &TForm1::Label2Click);
}

std::string TForm1::fileNameOf(const QLineEdit* box)
{
    return QFile::encodeName(box->text()).toStdString();
}

void TForm1::setStatus(const QString& text)
{
    Label4->setText(text);
    Label4->adjustSize();
    placeStatusPanelControls();
}

// The names are read here, on this thread; the operation runs on another.
void TForm1::runLineOperation(BackgroundWork& work, lineops::LineOperation operation)
{
    const std::string source = fileNameOf(Edit1);
    const std::string output = fileNameOf(Edit2);
    work.run(WorkKind::LineOperation,
             [&](lineops::Progress& progress) { operation(source, output, m_collation, lineops::watchedBy(progress)); });
}

void TForm1::showInPane(BackgroundWork& work, const std::string& fileName)
{
    FileLoad load(*RichEdit1, fileName);
    try {
        work.run(WorkKind::Load, [&](lineops::Progress& progress) { load.run(&progress); });
    } catch (const lineops::ECancelled&) {
        RichEdit1->clear();
        throw;
    }
    load.showIn(*RichEdit1);
}

// New: the tool button runs the menu item's command.
void TForm1::ToolButton12Click()
{
    New1Click();
}

// Starts anew: empty pane, empty names, zero counts. The status line, the
// switches and what the dialogs remember stay.
void TForm1::New1Click()
{
    RichEdit1->clear();
    Edit1->clear();
    Edit2->clear();
    Edit3->setText(QStringLiteral("0"));
    Edit4->setText(QStringLiteral("0"));
}

// Open File: the chosen name goes into the source box and its proposed
// output name into the save-to box, replacing what was typed there.
void TForm1::ToolButton1Click()
{
    const std::optional<QString> chosen = OpenDialog1.execute(this);
    if (!chosen)
        return;
    Edit1->setText(*chosen);
    const std::string source = QFile::encodeName(*chosen).toStdString();
    Edit2->setText(QFile::decodeName(QByteArray::fromStdString(lineops::ProposeOutputName(source, m_leadBytes))));
    if (CheckBox1->isChecked()) {
        BusyCursor busy;
        BackgroundWork work(*this, *ProgressPanel1, m_workProbe);
        showInPane(work, source);
        Edit3->setText(QString::number(RichEdit1->lineCount()));
    }
}

// Save to file: only names the output; nothing is written.
void TForm1::ToolButton6Click()
{
    if (const std::optional<QString> chosen = SaveDialog1.execute(this))
        Edit2->setText(*chosen);
}

void TForm1::ToolButton2Click()
{
    BusyCursor busy;
    BackgroundWork work(*this, *ProgressPanel1, m_workProbe);
    runLineOperation(work, lineops::deduplicate);
    setStatus(kStatusCreated);
    if (CheckBox2->isChecked()) {
        showInPane(work, fileNameOf(Edit2));
        Edit4->setText(QString::number(RichEdit1->lineCount()));
    }
}

// Sort Only shows its output but leaves the saved-lines box alone.
void TForm1::ToolButton8Click()
{
    BusyCursor busy;
    BackgroundWork work(*this, *ProgressPanel1, m_workProbe);
    runLineOperation(work, lineops::sortOnly);
    setStatus(kStatusCreated);
    if (CheckBox2->isChecked())
        showInPane(work, fileNameOf(Edit2));
}

// Count Dupes empties the pane first, whatever the switch says, and leaves
// the saved-lines box alone.
void TForm1::ToolButton9Click()
{
    BusyCursor busy;
    BackgroundWork work(*this, *ProgressPanel1, m_workProbe);
    RichEdit1->clear();
    runLineOperation(work, lineops::countDupes);
    setStatus(kStatusCreated);
    if (CheckBox2->isChecked())
        showInPane(work, fileNameOf(Edit2));
}

void TForm1::ToolButton3Click()
{
    showAboutBox();
}

void TForm1::About1Click()
{
    showAboutBox();
}

void TForm1::showAboutBox()
{
    if (m_aboutBox)
        m_aboutBox->exec();
}

void TForm1::ToolButton5Click()
{
    close();
}

void TForm1::Exit1Click()
{
    close();
}

void TForm1::Label2Click()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(product::kWebAddress)));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Panel2 && event->type() == QEvent::Resize)
        placeStatusPanelControls();
    return QWidget::eventFilter(watched, event);
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::NoModifier) {
        // After the key's own dispatch has ended, as a lone Alt would.
        QTimer::singleShot(0, this, &TForm1::giveMenuBandTheKeyboard);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// F10 does what Alt pressed on its own does: the menu band takes the keyboard
// with its first menu highlighted.
void TForm1::giveMenuBandTheKeyboard()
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
