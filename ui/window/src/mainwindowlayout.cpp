// SPDX-License-Identifier: GPL-3.0-or-later
// Building the main window's components: the bands, the panels and their
// controls, at their places for 96 pixels per inch scaled to the screen.
#include "window/mainwindow.h"

#include "window/artwork.h"
#include "window/bands.h"
#include "window/fonts.h"
#include "window/productsettings.h"
#include "window/progresspanel.h"

#include <viewer/viewerpane.h>

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QStyleOptionFrame>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

namespace {

// Where the window's own style does not already do so, Alt pressed and
// released on its own gives the menu band the keyboard.
class AltKeyMenuStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Design sizes at 96 pixels per inch.
constexpr int kClientWidth = 666;
constexpr int kClientHeight = 547;
constexpr int kLinkRightGap = kClientWidth - (433 + 194);
constexpr int kLinkBottomGap = 33 - (10 + 16);

} // namespace

void MainWindow::createMenuBand()
{
    const LayoutScale s(m_scale);
    m_menuBand = new PictureBand(backgroundPicture(1, palette()),
                                 PictureBand::Top | PictureBand::Right | PictureBand::Bottom, this);
    m_menuBand->setObjectName(QStringLiteral("CoolBar2"));
    m_menuBand->setFixedHeight(s(29));

    m_menuBar = new QMenuBar(m_menuBand);
    m_menuBar->setObjectName(QStringLiteral("ToolBar2"));
    m_menuBar->setNativeMenuBar(false);
    auto* style = new AltKeyMenuStyle;
    style->setParent(m_menuBar);
    m_menuBar->setStyle(style);
    m_menuBar->setStyleSheet(QStringLiteral("QMenuBar { background: transparent; }"
                                            "QMenuBar::item { background: transparent; padding: 3px 7px; }"
                                            "QMenuBar::item:selected { background: rgba(49, 106, 197, 60); }"
                                            "QMenuBar::item:pressed { background: rgba(49, 106, 197, 90); }"));

    m_fileMenu = m_menuBar->addMenu(tr("&File"));
    m_fileMenu->setObjectName(QStringLiteral("File1"));
    m_fileMenu->addAction(m_newFile);
    m_fileMenu->addAction(m_openFile);
    m_recentMenu = m_fileMenu->addMenu(tr("Open &Recent"));
    m_recentMenu->setObjectName(QStringLiteral("Recent1"));
    m_fileMenu->addAction(m_saveToFile);
    m_fileMenu->addSeparator()->setObjectName(QStringLiteral("N1"));
    m_fileMenu->addAction(m_exit);
    m_operationsMenu = m_menuBar->addMenu(tr("&Operations"));
    m_operationsMenu->setObjectName(QStringLiteral("Operations1"));
    m_operationsMenu->addAction(m_deduplicate);
    m_operationsMenu->addAction(m_sortOnly);
    m_operationsMenu->addAction(m_countDupes);
    m_optionsMenu = m_menuBar->addMenu(tr("O&ptions"));
    m_optionsMenu->setObjectName(QStringLiteral("Options1"));
    createOptionsMenu();
    m_helpMenu = m_menuBar->addMenu(tr("&Help"));
    m_helpMenu->setObjectName(QStringLiteral("Help1"));
    m_helpMenu->addAction(m_about);
    m_helpMenu->addAction(m_webSite);
    // Submenus are left to Qt: one opened by its access key takes the keyboard.
    for (QMenu* menu : {m_fileMenu, m_operationsMenu, m_optionsMenu, m_helpMenu})
        menu->installEventFilter(this);
    updateRecentMenu();

    auto* layout = new QHBoxLayout(m_menuBand);
    layout->setContentsMargins(s(4), s(2), s(4), s(2));
    layout->addWidget(m_menuBar);
    layout->addStretch(1);
}

// The button shows the command's caption. Its picture and its tip, which
// names the shortcut, are its own: the action has no picture, as the menu
// items show none.
void MainWindow::addToolButton(const char* name, QAction* command, int picture)
{
    const LayoutScale s(m_scale);
    auto* button = new QToolButton(m_toolBar);
    button->setObjectName(QLatin1String(name));
    button->setDefaultAction(command);
    button->setIcon(toolBarPicture(picture));
    button->setToolTip(
        command->shortcut().isEmpty()
            ? command->iconText()
            : tr("%1 (%2)").arg(command->iconText(), command->shortcut().toString(QKeySequence::NativeText)));
    button->setIconSize(QSize(s(32), s(32)));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(std::max(s(69), button->sizeHint().width()), std::max(s(52), button->sizeHint().height()));
    m_toolBar->addWidget(button);
}

void MainWindow::addSeparator(const char* name)
{
    m_toolBar->addSeparator()->setObjectName(QLatin1String(name));
}

void MainWindow::createToolBar()
{
    const LayoutScale s(m_scale);
    m_toolBand = new PictureBand(backgroundPicture(2, palette()), PictureBand::Right | PictureBand::Bottom, this);
    m_toolBand->setObjectName(QStringLiteral("CoolBar1"));

    m_toolBar = new QToolBar(m_toolBand);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setStyleSheet(QStringLiteral("QToolBar { background: transparent; border: none; spacing: 0px; }"));

    addToolButton("ToolButton12", m_newFile, 7);
    addToolButton("ToolButton1", m_openFile, 0);
    addToolButton("ToolButton6", m_saveToFile, 4);
    addSeparator("ToolButton7");
    addToolButton("ToolButton2", m_deduplicate, 1);
    addToolButton("ToolButton8", m_sortOnly, 5);
    addSeparator("ToolButton11");
    addToolButton("ToolButton9", m_countDupes, 6);
    addSeparator("ToolButton4");
    addToolButton("ToolButton3", m_about, 2);
    addSeparator("ToolButton10");
    addToolButton("ToolButton5", m_exit, 3);

    auto* layout = new QHBoxLayout(m_toolBand);
    layout->setContentsMargins(s(2), s(2), s(2), s(2));
    layout->addWidget(m_toolBar);
    layout->addStretch(1);
    m_toolBand->setFixedHeight(std::max(s(57), m_toolBar->sizeHint().height() + s(4)));
    // Every button stays on the bar at any font size: none goes behind an
    // overflow button. The band's margins and its right edge come on top.
    m_toolBand->setMinimumWidth(m_toolBar->sizeHint().width() + s(6));
}

QLabel* MainWindow::addLabel(QWidget* panel, const char* name, const QString& text, int left, int top)
{
    const LayoutScale s(m_scale);
    auto* label = new QLabel(text, panel);
    label->setObjectName(QLatin1String(name));
    label->setFont(windowFont());
    label->move(s(left), s(top));
    label->adjustSize();
    return label;
}

QLineEdit* MainWindow::addEdit(QWidget* panel, const char* name, const QFont& font, int left, int top, int width)
{
    const LayoutScale s(m_scale);
    auto* edit = new QLineEdit(panel);
    edit->setObjectName(QLatin1String(name));
    // Its height follows its own font, whatever the desktop's is.
    edit->setFont(font);
    edit->setGeometry(s(left), s(top), s(width), std::max(s(21), edit->sizeHint().height()));
    return edit;
}

void MainWindow::createFileNamesPanel()
{
    const LayoutScale s(m_scale);
    m_namesPanel = new PicturePanel(backgroundPicture(3, palette()), QStringLiteral("Image3"), false, this);
    m_namesPanel->setObjectName(QStringLiteral("Panel4"));
    m_namesPanel->setFixedHeight(s(52));

    const QLabel* sourceCaption = addLabel(m_namesPanel, "Label1", tr("Source file name"), 10, 5);
    m_sourceName = addEdit(m_namesPanel, "Edit1", boxFont(8), 95, 3, 426);
    addLabel(m_namesPanel, "Label6", tr("Lines"), 544, 7);
    m_sourceLines = addEdit(m_namesPanel, "Edit3", windowFont(), 576, 3, 65);
    const QLabel* outputCaption = addLabel(m_namesPanel, "Label3", tr("Save to file name"), 10, 30);
    m_outputName = addEdit(m_namesPanel, "Edit2", boxFont(8), 95, 28, 426);
    addLabel(m_namesPanel, "Label7", tr("Lines"), 544, 31);
    m_savedLines = addEdit(m_namesPanel, "Edit4", windowFont(), 576, 28, 65);
    m_namesPanel->setFixedHeight(std::max(s(52), m_savedLines->geometry().bottom() + 1 + s(3)));
    m_namesPanel->installEventFilter(this);
    m_sourceName->installEventFilter(this);
    m_outputName->installEventFilter(this);

    QPalette names = m_sourceName->palette();
    names.setColor(QPalette::Text, themed(names, QPalette::Text, Qt::black));
    for (QLineEdit* edit : {m_sourceName, m_outputName})
        edit->setPalette(names);
    // The counts are read-only: a shade off the boxes one types in; on a dark
    // palette, where any lighter box reads as one to type in, flat on the
    // panel without a frame, its text a shade dimmer.
    QPalette counts = m_sourceLines->palette();
    const bool dark = isDarkPalette(counts);
    counts.setColor(QPalette::Base, dark ? QColor(Qt::transparent) : QColor(233, 233, 233));
    if (dark)
        counts.setColor(QPalette::Text, counts.color(QPalette::WindowText).darker(115));
    for (QLineEdit* edit : {m_sourceLines, m_savedLines}) {
        edit->setPalette(counts);
        edit->setFrame(!dark);
        edit->setReadOnly(true);
        edit->setText(QStringLiteral("0"));
    }
    // A count of ten digits shows whole; the boxes grow to the left for it.
    m_countsWiden = std::max(0, widthForDigits(*m_sourceLines, 10) - m_sourceLines->width());
    // Wider faces than the design's may not run into the boxes.
    const int labelRight = std::max(sourceCaption->geometry().right(), outputCaption->geometry().right()) + s(4);
    if (labelRight > m_sourceName->x()) {
        const int shift = labelRight - m_sourceName->x();
        for (QLineEdit* moved : {m_sourceName, m_outputName})
            moved->setGeometry(moved->x() + shift, moved->y(), moved->width() - shift, moved->height());
    }
}

void MainWindow::createOptionsPanel()
{
    const LayoutScale s(m_scale);
    m_optionsPanel = new PicturePanel(backgroundPicture(3, palette()), QStringLiteral("Image1"), false, this);
    m_optionsPanel->setObjectName(QStringLiteral("Panel1"));
    m_optionsPanel->setFixedHeight(s(36));

    auto* banner = new QLabel(QString::fromLatin1(product::kName), m_optionsPanel);
    banner->setObjectName(QStringLiteral("Label5"));
    banner->setFont(bannerFont(16));
    QPalette black = banner->palette();
    black.setColor(QPalette::WindowText, themed(black, QPalette::WindowText, Qt::black));
    banner->setPalette(black);
    banner->setGeometry(s(12), s(5), std::max(s(213), banner->sizeHint().width()),
                        std::max(s(25), banner->sizeHint().height()));

    m_viewSource = new QCheckBox(tr("View source file"), m_optionsPanel);
    m_viewSource->setObjectName(QStringLiteral("CheckBox1"));
    m_viewSaved = new QCheckBox(tr("View saved file"), m_optionsPanel);
    m_viewSaved->setObjectName(QStringLiteral("CheckBox2"));
    int left = s(290);
    const int tops[] = {s(8), s(9)};
    int i = 0;
    for (QCheckBox* box : {m_viewSource, m_viewSaved}) {
        box->setFont(windowFont());
        box->setChecked(true);
        const QSize hint = box->sizeHint();
        box->setGeometry(left, tops[i++], std::max(s(97), hint.width()), std::max(s(17), hint.height()));
        left = std::max(s(400), box->geometry().right() + s(6));
    }

    // Choices that are not the default are named beside the switches.
    m_choicesShown = new QLabel(m_optionsPanel);
    m_choicesShown->setObjectName(QStringLiteral("ChoicesShown"));
    m_choicesShown->setFont(windowFont());
    m_choicesShown->hide();
    m_optionsPanel->installEventFilter(this);
}

// From the second switch to the panel's right edge; a summary longer than
// that ends in an ellipsis, and its tip has it whole.
void MainWindow::placeChoicesShown()
{
    const LayoutScale s(m_scale);
    const int left = m_viewSaved->geometry().right() + s(12);
    const int width = std::max(0, m_optionsPanel->width() - left - s(8));
    const QString full = m_choicesShown->property("fullText").toString();
    const QString elided = m_choicesShown->fontMetrics().elidedText(full, Qt::ElideRight, width);
    m_choicesShown->setText(elided);
    const QString lists = m_choicesShown->property("listsText").toString();
    m_choicesShown->setToolTip(elided == full ? lists : lists.isEmpty() ? full : full + QLatin1Char('\n') + lists);
    const int height = m_choicesShown->sizeHint().height();
    m_choicesShown->setGeometry(left, (m_optionsPanel->height() - height) / 2, width, height);
}

void MainWindow::createStatusPanel()
{
    const LayoutScale s(m_scale);
    m_statusPanel = new PicturePanel(backgroundPicture(3, palette()), QStringLiteral("Image2"), true, this);
    m_statusPanel->setObjectName(QStringLiteral("Panel2"));
    m_statusPanel->setFixedHeight(s(33));
    m_statusPanel->installEventFilter(this);

    m_status = addLabel(m_statusPanel, "Label4", tr("Status:"), 10, 10);

    m_webLink = new ClickableLabel(QString::fromLatin1(product::kWebAddress), m_statusPanel);
    m_webLink->setObjectName(QStringLiteral("Label2"));
    QFont link = boxFont(10, true);
    link.setUnderline(true);
    m_webLink->setFont(link);
    QPalette navy = m_webLink->palette();
    navy.setColor(QPalette::WindowText, linkColour(navy, QColor(0, 0, 128)));
    m_webLink->setPalette(navy);
    m_webLink->setCursor(Qt::PointingHandCursor);
    m_webLink->resize(std::max(s(194), m_webLink->sizeHint().width()), std::max(s(16), m_webLink->sizeHint().height()));

    m_progress = new ProgressPanel(m_statusPanel);
    m_progress->setObjectName(QStringLiteral("ProgressPanel"));
    m_progress->installEventFilter(this);
}

// The link label keeps its distance to the status panel's right and bottom
// edges; the progress panel, when shown, fills the room between the status
// line and the link. Where a long status text leaves too little room, the
// panel takes the status line's place, which tells of an earlier run while
// the command works, and the status line hides until the panel goes. The link
// is never covered.
void MainWindow::placeStatusPanelControls()
{
    const LayoutScale s(m_scale);
    m_webLink->move(m_statusPanel->width() - s(kLinkRightGap) - m_webLink->width(),
                    m_statusPanel->height() - s(kLinkBottomGap) - m_webLink->height());
    // A status that needs the link's room takes it while no progress shows;
    // the address is in the About box too. Beyond the whole panel it ends in
    // an ellipsis, and its tip has it whole.
    const QString full = m_status->toolTip().isEmpty() ? m_status->text() : m_status->toolTip();
    const int linkRoom = m_webLink->x() - s(16) - m_status->x();
    const int panelRoom = m_statusPanel->width() - s(10) - m_status->x();
    const int wanted = m_status->fontMetrics().horizontalAdvance(full) + s(4);
    m_webLink->setVisible(wanted <= linkRoom || m_progress->isVisible());
    const QString shown = m_status->fontMetrics().elidedText(full, Qt::ElideRight, panelRoom - s(4));
    if (m_status->text() != shown) {
        m_status->setText(shown);
        m_status->setToolTip(shown == full ? QString() : full);
    }
    m_status->adjustSize();
    const int height = std::min(m_progress->sizeHint().height(), m_statusPanel->height() - s(4));
    const int right = m_webLink->x() - s(16);
    int left = m_status->geometry().right() + s(16);
    const bool crowded = right - left < m_progress->minimumSizeHint().width();
    if (crowded)
        left = m_status->x();
    m_progress->setGeometry(left, (m_statusPanel->height() - height) / 2, std::max(0, right - left), height);
    m_status->setVisible(!(crowded && m_progress->isVisible()));
}

// The name boxes take the width the window gains over its design size, or
// give up what it lacks; the line counts and their captions keep their
// distance to the right edge.
void MainWindow::placeNameBoxes()
{
    const LayoutScale s(m_scale);
    const int extra = m_namesPanel->width() - s(kClientWidth) - m_countsWiden;
    const std::pair<const char*, int> rightSide[] = {{"Label6", 544}, {"Edit3", 576}, {"Label7", 544}, {"Edit4", 576}};
    for (const auto& [name, left] : rightSide) {
        auto* widget = m_namesPanel->findChild<QWidget*>(QLatin1String(name));
        widget->move(s(left) + extra, widget->y());
    }
    for (QLineEdit* count : {m_sourceLines, m_savedLines})
        count->resize(s(65) + m_countsWiden, count->height());
    // A caption longer than the design's (as in other languages) ends where its count starts.
    for (QLineEdit* count : {m_sourceLines, m_savedLines}) {
        auto* caption = m_namesPanel->findChild<QWidget*>(QLatin1String(count == m_sourceLines ? "Label6" : "Label7"));
        const int overlap = caption->x() + caption->sizeHint().width() + s(2) - count->x();
        if (overlap > 0)
            caption->move(caption->x() - overlap, caption->y());
    }
    const int right = s(544 - 23) + extra;
    for (QLineEdit* box : {m_sourceName, m_outputName})
        box->resize(right - box->x(), box->height());
}

// The width of a line-count box that shows `digits` digits without scrolling.
int MainWindow::widthForDigits(const QLineEdit& box, int digits)
{
    constexpr int kTextMargin = 2; // a line edit's own, on either side
    QStyleOptionFrame frame;
    frame.initFrom(&box);
    frame.lineWidth = box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, &box);
    frame.state |= QStyle::State_Sunken;
    const QMargins margins = box.textMargins();
    const int text = box.fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('0'))) + 2 * kTextMargin +
                     margins.left() + margins.right() + 1;
    return box.style()->sizeFromContents(QStyle::CT_LineEdit, &frame, QSize(text, box.height()), &box).width();
}

// As narrow as every tool button, both view switches and name boxes of a
// usable width (160 pixels at 96 dpi) allow.
int MainWindow::leastWidth() const
{
    const LayoutScale s(m_scale);
    const int toolBar = m_toolBand->minimumWidth();
    const int options = m_viewSaved->geometry().right() + s(8);
    const int names = s(kClientWidth) + m_countsWiden - (s(544 - 23) - m_sourceName->x()) + s(160);
    return std::max({toolBar, options, names});
}

void MainWindow::setFocusOrder()
{
    QWidget::setTabOrder(m_viewSource, m_viewSaved);
    QWidget::setTabOrder(m_viewSaved, m_viewer);
    QWidget::setTabOrder(m_viewer, m_sourceName);
    QWidget::setTabOrder(m_sourceName, m_outputName);
    QWidget::setTabOrder(m_outputName, m_sourceLines);
    QWidget::setTabOrder(m_sourceLines, m_savedLines);
    // The window opens with the focus at the start of that order.
    m_viewSource->setFocus();
}

void MainWindow::createComponents()
{
    createMenuBand();
    createToolBar();
    createFileNamesPanel();
    createOptionsPanel();
    m_viewer = new ViewerPane(this);
    m_viewer->setObjectName(QStringLiteral("RichEdit1"));
    m_viewer->setTextSettings(m_settings);
    createStatusPanel();
    setFocusOrder();
    showChoices();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_menuBand);
    layout->addWidget(m_toolBand);
    layout->addWidget(m_namesPanel);
    layout->addWidget(m_optionsPanel);
    layout->addWidget(m_viewer, 1);
    layout->addWidget(m_statusPanel);

    // The design size, wider where the fonts need it, and taller by what the
    // fixed bars have grown.
    const LayoutScale s(m_scale);
    setMinimumWidth(leastWidth());
    int bars = 0;
    for (const QWidget* bar :
         {static_cast<QWidget*>(m_menuBand), static_cast<QWidget*>(m_toolBand), static_cast<QWidget*>(m_namesPanel),
          static_cast<QWidget*>(m_optionsPanel), static_cast<QWidget*>(m_statusPanel)})
        bars += bar->height();
    m_defaultSize = QSize(std::max(s(kClientWidth), minimumWidth()),
                          s(kClientHeight) + std::max(0, bars - s(29 + 57 + 52 + 36 + 33)));
    resize(m_defaultSize);
}

} // namespace ui
