// Building the main window's components: the bands, the panels and their
// controls, at their places for 96 pixels per inch scaled to the screen.
#include "window/unit1.h"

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
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

namespace {

// Where the window's own style does not already do so, Alt pressed and
// released on its own gives the menu band the keyboard.
class AltKeyMenuStyle : public QProxyStyle {
public:
    // The proxy is built without a base style, so it wraps the application's style and changes one
    // answer of it.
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
// 666 - 627 = 39: the distance from the link's right edge to the window's right edge in the
// design. placeStatusPanelControls() keeps this distance at other widths.
constexpr int kLinkRightGap = kClientWidth - (433 + 194);
// 33 - 26 = 7, where 33 is the status panel's design height. It must change together with the
// height set in createStatusPanel().
constexpr int kLinkBottomGap = 33 - (10 + 16);

} // namespace

void TForm1::createMenuBand()
{
    // s(n) turns a design length into screen pixels. The ratio was taken once in the constructor,
    // so the bands and panels built by these methods share one scale.
    const LayoutScale s(m_scale);
    CoolBar2 = new PictureBand(backgroundPicture(1), PictureBand::Top | PictureBand::Right | PictureBand::Bottom, this);
    CoolBar2->setObjectName(QStringLiteral("CoolBar2"));
    CoolBar2->setFixedHeight(s(29));

    ToolBar2 = new QMenuBar(CoolBar2);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    // On desktops with a global menu bar Qt would otherwise move the menus out of the window and
    // leave this band empty.
    ToolBar2->setNativeMenuBar(false);
    auto* style = new AltKeyMenuStyle;
    // QWidget::setStyle() does not take ownership. As a child of the menu bar the style is deleted
    // along with it.
    style->setParent(ToolBar2);
    ToolBar2->setStyle(style);
    // The bar is transparent so that the band's picture shows through; highlighted items get a
    // translucent tint for the same reason.
    ToolBar2->setStyleSheet(QStringLiteral(
        "QMenuBar { background: transparent; }"
        "QMenuBar::item { background: transparent; padding: 3px 7px; }"
        "QMenuBar::item:selected { background: rgba(49, 106, 197, 60); }"
        "QMenuBar::item:pressed { background: rgba(49, 106, 197, 90); }"));

    File1 = ToolBar2->addMenu(QStringLiteral("File"));
    File1->setObjectName(QStringLiteral("File1"));
    New1 = File1->addAction(QStringLiteral("&New"));
    New1->setObjectName(QStringLiteral("New1"));
    N1 = File1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Exit1 = File1->addAction(QStringLiteral("&Exit"));
    Exit1->setObjectName(QStringLiteral("Exit1"));
    Help1 = ToolBar2->addMenu(QStringLiteral("Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    About1 = Help1->addAction(QStringLiteral("&About"));
    About1->setObjectName(QStringLiteral("About1"));

    auto* layout = new QHBoxLayout(CoolBar2);
    layout->setContentsMargins(s(4), s(2), s(4), s(2));
    layout->addWidget(ToolBar2);
    layout->addStretch(1);
}

// Makes one button and appends it to ToolBar1, which must exist already. The caller keeps the
// returned pointer, since connectCommands() needs it to attach the click handler.
QToolButton* TForm1::addToolButton(const char* name, const QString& caption, int picture)
{
    const LayoutScale s(m_scale);
    auto* button = new QToolButton(ToolBar1);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setIcon(toolBarPicture(picture));
    button->setIconSize(QSize(s(32), s(32)));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    // A click on a command leaves the keyboard focus in the box or pane where the user was
    // working.
    button->setFocusPolicy(Qt::NoFocus);
    // The design size is a lower limit; a wider caption or taller font enlarges the button. The
    // size hint depends on text, icon size and button style, so this has to follow those calls.
    button->setFixedSize(std::max(s(69), button->sizeHint().width()), std::max(s(52), button->sizeHint().height()));
    ToolBar1->addWidget(button);
    return button;
}

// A tool bar separator is a QAction and not a widget, hence the return type.
QAction* TForm1::addSeparator(const char* name)
{
    QAction* separator = ToolBar1->addSeparator();
    separator->setObjectName(QLatin1String(name));
    return separator;
}

void TForm1::createToolBar()
{
    const LayoutScale s(m_scale);
    CoolBar1 = new PictureBand(backgroundPicture(2), PictureBand::Right | PictureBand::Bottom, this);
    CoolBar1->setObjectName(QStringLiteral("CoolBar1"));

    ToolBar1 = new QToolBar(CoolBar1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setStyleSheet(QStringLiteral("QToolBar { background: transparent; border: none; spacing: 0px; }"));

    // The order of these calls is the order on screen from left to right. The last argument picks
    // the picture and is independent of the position: the first button uses picture 7, the second
    // picture 0.
    ToolButton12 = addToolButton("ToolButton12", QStringLiteral("New"), 7);
    ToolButton1 = addToolButton("ToolButton1", QStringLiteral("Open File"), 0);
    ToolButton6 = addToolButton("ToolButton6", QStringLiteral("Save to file"), 4);
    ToolButton7 = addSeparator("ToolButton7");
    ToolButton2 = addToolButton("ToolButton2", QStringLiteral("Deduplicate"), 1);
    ToolButton8 = addToolButton("ToolButton8", QStringLiteral("Sort Only"), 5);
    ToolButton11 = addSeparator("ToolButton11");
    ToolButton9 = addToolButton("ToolButton9", QStringLiteral("Count Dupes"), 6);
    ToolButton4 = addSeparator("ToolButton4");
    ToolButton3 = addToolButton("ToolButton3", QStringLiteral("About"), 2);
    ToolButton10 = addSeparator("ToolButton10");
    ToolButton5 = addToolButton("ToolButton5", QStringLiteral("Exit"), 3);

    auto* layout = new QHBoxLayout(CoolBar1);
    layout->setContentsMargins(s(2), s(2), s(2), s(2));
    layout->addWidget(ToolBar1);
    layout->addStretch(1);
    // Measured after the buttons were added, because they decide the hint. The s(4) stands for the
    // layout's top and bottom margins of s(2) each: at scale 1 a hint of 60 gives a band of 64,
    // while a hint of 50 leaves it at 57.
    CoolBar1->setFixedHeight(std::max(s(57), ToolBar1->sizeHint().height() + s(4)));
}

// The position is given in design units and scaled here, so callers must not pass values that
// already went through s(). The label is sized to its text after the font is set, which lets
// callers use its geometry at once.
QLabel* TForm1::addLabel(QWidget* panel, const char* name, const QString& text, int left, int top)
{
    const LayoutScale s(m_scale);
    auto* label = new QLabel(text, panel);
    label->setObjectName(QLatin1String(name));
    label->setFont(windowFont());
    label->move(s(left), s(top));
    label->adjustSize();
    return label;
}

// Takes design units like addLabel(). The height grows beyond the design's 21 when the style and
// font need more room, so text is not clipped.
QLineEdit* TForm1::addEdit(QWidget* panel, const char* name, int left, int top, int width)
{
    const LayoutScale s(m_scale);
    auto* edit = new QLineEdit(panel);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(s(left), s(top), s(width), std::max(s(21), edit->sizeHint().height()));
    return edit;
}

// Places two rows, source above output, each with a name box and a line count. There is no layout
// here: positions are absolute, which is why the overlap check at the end is done by hand.
void TForm1::createFileNamesPanel()
{
    const LayoutScale s(m_scale);
    Panel4 = new PicturePanel(backgroundPicture(3), QStringLiteral("Image3"), false, this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFixedHeight(s(52));

    Label1 = addLabel(Panel4, "Label1", QStringLiteral("Source file name"), 10, 5);
    Edit1 = addEdit(Panel4, "Edit1", 95, 3, 426);
    Label6 = addLabel(Panel4, "Label6", QStringLiteral("Lines"), 544, 7);
    Edit3 = addEdit(Panel4, "Edit3", 576, 3, 65);
    Label3 = addLabel(Panel4, "Label3", QStringLiteral("Save to file name"), 10, 30);
    Edit2 = addEdit(Panel4, "Edit2", 95, 28, 426);
    Label7 = addLabel(Panel4, "Label7", QStringLiteral("Lines"), 544, 31);
    Edit4 = addEdit(Panel4, "Edit4", 576, 28, 65);

    QPalette names = Edit1->palette();
    names.setColor(QPalette::Text, Qt::black);
    for (QLineEdit* edit : {Edit1, Edit2}) {
        edit->setFont(boxFont(8));
        edit->setPalette(names);
    }
    QPalette counts = Edit3->palette();
    counts.setColor(QPalette::Base, QColor(233, 233, 233));
    for (QLineEdit* edit : {Edit3, Edit4}) {
        edit->setFont(windowFont());
        edit->setPalette(counts);
        // The counts are written by the commands and not by the user. New1Click() puts the same
        // "0" back.
        edit->setReadOnly(true);
        edit->setText(QStringLiteral("0"));
    }
    // Wider faces than the design's may not run into the boxes.
    const int labelRight = std::max(Label1->geometry().right(), Label3->geometry().right()) + s(4);
    // Both boxes move by the same amount and stay aligned, and each gives up as much width as it
    // moves, so its right edge stays put. At scale 1, a label ending at 100 gives labelRight 104
    // and a shift of 9: x goes from 95 to 104 and the width from 426 to 417, still clear of the
    // "Lines" label at 544.
    if (labelRight > Edit1->x()) {
        const int shift = labelRight - Edit1->x();
        for (QWidget* moved : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Edit2)})
            moved->setGeometry(moved->x() + shift, moved->y(), moved->width() - shift, moved->height());
    }
}

void TForm1::createOptionsPanel()
{
    const LayoutScale s(m_scale);
    Panel1 = new PicturePanel(backgroundPicture(3), QStringLiteral("Image1"), false, this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(s(36));

    Label5 = new QLabel(QString::fromLatin1(product::kName), Panel1);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setFont(bannerFont(16));
    QPalette black = Label5->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    Label5->setPalette(black);
    Label5->setGeometry(s(12), s(5), std::max(s(213), Label5->sizeHint().width()), std::max(s(25), Label5->sizeHint().height()));

    CheckBox1 = new QCheckBox(QStringLiteral("View source file"), Panel1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(QStringLiteral("View saved file"), Panel1);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    int left = s(290);
    const int tops[] = {s(8), s(9)};
    int i = 0;
    for (QCheckBox* box : {CheckBox1, CheckBox2}) {
        box->setFont(windowFont());
        // Both start on, so opened sources and written outputs appear in the pane unless a switch
        // is turned off.
        box->setChecked(true);
        const QSize hint = box->sizeHint();
        box->setGeometry(left, tops[i++], std::max(s(97), hint.width()), std::max(s(17), hint.height()));
        // The second box starts at its design place unless the first one reaches too far. At scale
        // 1 a first box 97 wide ends at 386, and 392 loses to 400; one 120 wide ends at 409, so
        // the second starts at 415.
        left = std::max(s(400), box->geometry().right() + s(6));
    }
}

void TForm1::createStatusPanel()
{
    const LayoutScale s(m_scale);
    Panel2 = new PicturePanel(backgroundPicture(3), QStringLiteral("Image2"), true, this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(s(33));
    // The controls in this panel have no layout. eventFilter() watches for the panel's resize and
    // calls placeStatusPanelControls(), which uses Label4, Label2 and ProgressPanel1; all three
    // must exist before the first resize arrives.
    Panel2->installEventFilter(this);

    Label4 = addLabel(Panel2, "Label4", QStringLiteral("Status:"), 10, 10);

    Label2 = new ClickableLabel(QString::fromLatin1(product::kWebAddress), Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont link = boxFont(10, true);
    link.setUnderline(true);
    Label2->setFont(link);
    QPalette navy = Label2->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    Label2->setPalette(navy);
    Label2->setCursor(Qt::PointingHandCursor);
    // Only the size is set here; the position depends on the panel's width and is worked out by
    // placeStatusPanelControls().
    Label2->resize(std::max(s(194), Label2->sizeHint().width()), std::max(s(16), Label2->sizeHint().height()));

    ProgressPanel1 = new ProgressPanel(Panel2);
}

// The link label keeps its distance to the status panel's right and bottom
// edges; the progress panel, when shown, fills the room between the status
// line and the link.
void TForm1::placeStatusPanelControls()
{
    const LayoutScale s(m_scale);
    // At scale 1, with a panel 666 wide and 33 high and a link of 194 by 16, this gives x = 666 -
    // 39 - 194 = 433 and y = 33 - 7 - 16 = 10, the design's place.
    Label2->move(Panel2->width() - s(kLinkRightGap) - Label2->width(),
                 Panel2->height() - s(kLinkBottomGap) - Label2->height());
    const int height = std::min(ProgressPanel1->sizeHint().height(), Panel2->height() - s(4));
    // The start follows the status text, so setStatus() calls this method again after changing the
    // label.
    const int left = Label4->geometry().right() + s(16);
    const int right = Label2->x() - s(16);
    // A long status text or a narrow window can make right - left small or even negative; the
    // minimum width then wins. With the status label ending at 45 and the link at 433, left is 61,
    // right is 417 and the width is 356.
    const int width = std::max(ProgressPanel1->minimumSizeHint().width(), right - left);
    ProgressPanel1->setGeometry(left, (Panel2->height() - height) / 2, width, height);
}

void TForm1::setFocusOrder()
{
    // Each call puts its second widget right after its first, so the pairs must form an unbroken
    // chain. The result differs from the order of creation: the switches come first, then the
    // pane, then the name boxes and the counts. The widgets must exist already.
    QWidget::setTabOrder(CheckBox1, CheckBox2);
    QWidget::setTabOrder(CheckBox2, RichEdit1);
    QWidget::setTabOrder(RichEdit1, Edit1);
    QWidget::setTabOrder(Edit1, Edit2);
    QWidget::setTabOrder(Edit2, Edit3);
    QWidget::setTabOrder(Edit3, Edit4);
}

void TForm1::createComponents()
{
    // The constructor runs this before connectCommands(), which needs the buttons, menu actions
    // and link made here. The order of creation does not decide the places on screen; the layout
    // below does.
    createMenuBand();
    createToolBar();
    createFileNamesPanel();
    createOptionsPanel();
    RichEdit1 = new ViewerPane(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    // Set before a command can load a file into the pane.
    RichEdit1->setTextSettings(m_settings);
    createStatusPanel();
    setFocusOrder();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The bands are stacked in the order they are added. Only the pane has a stretch factor and
    // the others have fixed heights, so it takes up the height gained when the window grows.
    layout->addWidget(CoolBar2);
    layout->addWidget(CoolBar1);
    layout->addWidget(Panel4);
    layout->addWidget(Panel1);
    layout->addWidget(RichEdit1, 1);
    layout->addWidget(Panel2);

    const LayoutScale s(m_scale);
    // At scale 1 the fixed parts need 29 + 57 + 52 + 36 + 33 = 207 of the 547, if the tool bar
    // keeps its design height, which leaves 340 for the pane.
    resize(s(kClientWidth), s(kClientHeight));
}

} // namespace ui
