// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/aboutbox.h"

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

// The product's texts are UTF-8 (the copyright sign).
QString productText(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

AboutBox::AboutBox(ErrorDisplay& errors, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_errors(errors)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(tr("About"));
    setFont(windowFont());
    const LayoutScale s(LayoutScale(*this).ratio() * desktopTextRatio());

    // Stacked in the order they are painted: the white band covers the top
    // row of the bevel, and the name, version and icon lie on the band.
    m_bevel = new QFrame(this);
    m_bevel->setObjectName(QStringLiteral("Bevel1"));
    m_bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    m_bevel->setGeometry(0, s(41), s(305), s(2));

    m_webLink = new ClickableLabel(productText(product::kWebAddress), this);
    m_webLink->setObjectName(QStringLiteral("Label1"));
    QFont link = linkFont(11);
    link.setUnderline(true);
    m_webLink->setFont(link);
    QPalette blue = m_webLink->palette();
    blue.setColor(QPalette::WindowText, linkColour(blue, QColor(0, 0, 255)));
    m_webLink->setPalette(blue);
    m_webLink->move(s(48), s(184));
    m_webLink->adjustSize();
    connect(m_webLink, &ClickableLabel::clicked, this, [this] { m_errors.guard([this] { openWebSite(); }); });

    m_updatesNote = addLabel("Label2", tr("Check the website for updates and additional information."), 16, 168);
    m_updatesNote->setWordWrap(true);
    m_updatesNote->setFixedWidth(s(270));
    m_updatesNote->adjustSize();

    m_comments =
        addLabel("Comments", tr("Created by %1, %2").arg(tr(product::kMakerName), tr(product::kMakerLocation)), 48, 80);
    m_comments->setWordWrap(true);
    m_comments->setFixedWidth(s(227));
    m_comments->adjustSize();

    m_copyright = addLabel("Copyright", tr(product::kCopyright), 48, 64);

    m_email = addLabel("Label4", tr("Email: %1").arg(productText(product::kEmail)), 48, 120);
    m_email->setFont(windowFont(10, true));
    m_email->adjustSize();

    m_whiteBand = new QWidget(this);
    m_whiteBand->setObjectName(QStringLiteral("Shape1"));
    m_whiteBand->setAutoFillBackground(true);
    QPalette white = m_whiteBand->palette();
    // White on a light desktop; on a dark one the colour text boxes have, so
    // the name and version drawn in the palette's text colour stay readable.
    white.setColor(QPalette::Window, themed(white, QPalette::Base, Qt::white));
    m_whiteBand->setPalette(white);
    m_whiteBand->setGeometry(0, 0, s(313), s(42));

    m_version = addLabel("Version", tr("Version %1 ").arg(productText(product::kVersion)), 90, 26);
    m_version->setFont(windowFont(8, true));
    m_version->adjustSize();

    m_productName = addLabel("ProductName", productText(product::kName), 88, 3);
    m_productName->setFont(bannerFont(16));
    m_productName->adjustSize();

    m_socialMedia = addLabel("Label6", productText(product::kSocialMedia), 16, 216);
    QFont social = boxFont(10, true);
    m_socialMedia->setFont(social);
    QPalette black = m_socialMedia->palette();
    black.setColor(QPalette::WindowText, themed(black, QPalette::WindowText, Qt::black));
    m_socialMedia->setPalette(black);
    m_socialMedia->adjustSize();

    // Faces wider than the design's may wrap to more lines: what follows a
    // wrapped text moves down rather than overlap it.
    keepBelow(m_updatesNote, m_webLink, s(2));
    keepBelow(m_webLink, m_socialMedia, s(8));

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("Image1"));
    m_icon->setGeometry(s(45), s(5), s(32), s(32));
    m_icon->setPixmap(mainIcon().pixmap(QSize(s(32), s(32))));

    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName(QStringLiteral("OKButton"));
    m_ok->setDefault(true);
    m_ok->setGeometry(s(111), s(306), s(75), std::max(s(25), m_ok->sizeHint().height()));
    connect(m_ok, &QPushButton::clicked, this, [this] { done(1); });
    m_ok->setFocus();

    setFixedSize(s(313), s(344));
}

QLabel* AboutBox::addLabel(const char* name, const QString& text, int left, int top)
{
    const LayoutScale s(LayoutScale(*this).ratio() * desktopTextRatio());
    auto* label = new QLabel(text, this);
    label->setObjectName(QLatin1String(name));
    label->move(s(left), s(top));
    label->adjustSize();
    return label;
}

void AboutBox::keepBelow(const QWidget* upper, QWidget* lower, int gap)
{
    const int top = upper->geometry().bottom() + 1 + gap;
    if (lower->y() < top)
        lower->move(lower->x(), top);
}

void AboutBox::openWebSite()
{
    QDesktopServices::openUrl(QUrl(productText(product::kWebAddress)));
}

// Centred on the screen the first time; afterwards it opens where the user
// left it.
void AboutBox::setVisible(bool visible)
{
    if (visible && !m_placed) {
        QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
        m_placed = true;
    }
    QDialog::setVisible(visible);
}

// The box has no cancel button: Escape does nothing. Enter presses OK.
void AboutBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace ui
