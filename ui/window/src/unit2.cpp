/*
 * Builds and runs a fixed-size about dialog whose texts come largely from the product settings.
 * The constructor places the controls at scaled design positions and measures labels again once
 * their fonts are set, because the final overlap check compares real sizes. Creation order is also
 * stacking order, so moving a block can change what covers what. Afterwards the dialog reacts to
 * events: a click on the web address opens it, OK ends the dialog, and the first showing centres
 * it. The m_placed flag outlives closing, so one object can be shown repeatedly without losing its
 * position.
 */
#include "window/unit2.h"

#include "window/artwork.h"
#include "window/bands.h"
#include "window/errordisplay.h"
#include "window/fonts.h"
#include "window/productsettings.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

namespace ui {

namespace {

// The bytes are read as UTF-8, so the product constants must be ASCII or UTF-8; a lone byte above
// 127 would become a replacement character.
QString latin(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

TAboutBox::TAboutBox(ErrorDisplay& errors, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_errors(errors)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setFont(windowFont());
    const LayoutScale s(*this);

    // Stacked in the order they are painted: the white band covers the top
    // row of the bevel, and the name, version and icon lie on the band.
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(0, s(41), s(305), s(2));

    Label1 = new ClickableLabel(latin(product::kWebAddress), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont link = linkFont(11);
    link.setUnderline(true);
    Label1->setFont(link);
    QPalette blue = Label1->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    Label1->setPalette(blue);
    Label1->move(s(48), s(184));
    Label1->adjustSize();
    // The click runs inside the error guard, as the main window's commands do, because Qt does not
    // support exceptions leaving a slot.
    connect(Label1, &ClickableLabel::clicked, this, [this] { m_errors.guard([this] { Label1Click(); }); });

    Label2 = addLabel("Label2", QStringLiteral("Check the website for updates and additional information."), 16, 168);
    Label2->setWordWrap(true);
    Label2->setFixedWidth(s(270));
    // addLabel() sized the text as one line. With wrapping on and the width fixed, this second
    // call finds the height of the wrapped text, which keepBelow() relies on.
    Label2->adjustSize();

    Comments = addLabel("Comments", QStringLiteral("Created by %1, %2").arg(latin(product::kMakerName), latin(product::kMakerLocation)), 48, 80);
    Comments->setWordWrap(true);
    Comments->setFixedWidth(s(227));
    Comments->adjustSize();

    Copyright = addLabel("Copyright", latin(product::kCopyright), 48, 64);

    Label4 = addLabel("Label4", QStringLiteral("Email: %1").arg(latin(product::kEmail)), 48, 120);
    Label4->setFont(windowFont(10, true));
    Label4->adjustSize();

    Shape1 = new QWidget(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setAutoFillBackground(true);
    QPalette white = Shape1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Shape1->setPalette(white);
    // At scale 1 the band fills rows 0 to 41 and the bevel rows 41 and 42, so one row of the bevel
    // remains visible as the band's lower edge.
    Shape1->setGeometry(0, 0, s(313), s(42));

    Version = addLabel("Version", QStringLiteral("Version %1 ").arg(latin(product::kVersion)), 90, 26);
    Version->setFont(windowFont(8, true));
    Version->adjustSize();

    ProductName = addLabel("ProductName", latin(product::kName), 88, 3);
    ProductName->setFont(bannerFont(16));
    ProductName->adjustSize();

    Label6 = addLabel("Label6", latin(product::kSocialMedia), 16, 216);
    QFont social = boxFont(10, true);
    Label6->setFont(social);
    QPalette black = Label6->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    Label6->setPalette(black);
    Label6->adjustSize();

    // Faces wider than the design's may wrap to more lines: what follows a
    // wrapped text moves down rather than overlap it.
    keepBelow(Label2, Label1, s(2));
    // Must come after the call above, since Label1 may just have moved. At scale 1, a Label2 of
    // height 26 ends at row 193 and pushes Label1 from 184 to 196; if that is 14 high it ends at
    // 209, and Label6 goes from 216 to 218.
    keepBelow(Label1, Label6, s(8));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(s(45), s(5), s(32), s(32));
    Image1->setPixmap(mainIcon().pixmap(QSize(s(32), s(32))));

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    OKButton->setGeometry(s(111), s(306), s(75), std::max(s(25), OKButton->sizeHint().height()));
    // The value 1 equals QDialog::Accepted and becomes the result of exec().
    connect(OKButton, &QPushButton::clicked, this, [this] { done(1); });
    OKButton->setFocus();

    setFixedSize(s(313), s(344));
}

QLabel* TAboutBox::addLabel(const char* name, const QString& text, int left, int top)
{
    const LayoutScale s(*this);
    auto* label = new QLabel(text, this);
    label->setObjectName(QLatin1String(name));
    label->move(s(left), s(top));
    label->adjustSize();
    return label;
}

void TAboutBox::keepBelow(const QWidget* upper, QWidget* lower, int gap)
{
    // bottom() is the last row inside the widget, so the first free row is one further down.
    const int top = upper->geometry().bottom() + 1 + gap;
    // Moves downward only: a lower widget that already has enough room keeps its design place.
    if (lower->y() < top)
        lower->move(lower->x(), top);
}

void TAboutBox::Label1Click()
{
    QDesktopServices::openUrl(QUrl(latin(product::kWebAddress)));
}

// Centred on the screen the first time; afterwards it opens where the user
// left it.
void TAboutBox::setVisible(bool visible)
{
    // Showing and hiding both pass through here, so the first test skips hiding. The move comes
    // before the base call, so the box does not appear elsewhere and jump; it relies on the fixed
    // size set in the constructor.
    if (visible && !m_placed) {
        QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
        // Set even when no screen was found, so centring is tried once.
        m_placed = true;
    }
    QDialog::setVisible(visible);
}

// The box has no cancel button: Escape does nothing. Enter presses OK.
void TAboutBox::keyPressEvent(QKeyEvent* event)
{
    // QDialog's own handler would reject the dialog on Escape, so the key is accepted here and not
    // passed on.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace ui
