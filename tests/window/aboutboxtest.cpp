// SPDX-License-Identifier: GPL-3.0-or-later
// The About box: its keys, where it opens, its link and its layout.
#include "testsupport.h"

#include <window/aboutbox.h>
#include <window/productsettings.h>

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

// Runs a real ui::AboutBox in its modal loop and checks its behaviour, texts and layout. Because
// exec blocks, runModally queues a callback that acts on the open box and has to close it; what
// the callback noted is checked after exec returns. LinkRecorder stands in for the browser by
// collecting the addresses passed to a URL handler. The error display is tied to recording boxes,
// so a test can also check that no error was shown.
class LinkRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Found by its name through setUrlHandler, so it must remain a slot called "open" that takes a
    // QUrl.
    void open(const QUrl& url) { opened << url; }
};

class AboutBoxTest : public QObject {
    Q_OBJECT
private:
    // Declared before m_errors, which is built with a reference to it; members are initialised in
    // the order of their declaration.
    testsupport::RecordingBoxes m_boxes;
    ui::ErrorDisplay m_errors{m_boxes, QStringLiteral("Brimsel")};

    // Runs the box modally; `whileOpen` runs inside its loop and must close it.
    static int runModally(ui::AboutBox& box, const std::function<void()>& whileOpen)
    {
        // The zero timer fires only once exec has started its event loop. Capturing by reference
        // is fine because this function does not return before exec does.
        QTimer::singleShot(0, &box, [&] {
            QTRY_VERIFY(box.isVisible());
            whileOpen();
        });
        return box.exec();
    }

private slots:
    void enterClosesEscapeDoesNot()
    {
        ui::AboutBox box(m_errors);
        bool openAfterEscape = false;
        const int result = runModally(box, [&] {
            QTest::keyClick(&box, Qt::Key_Escape);
            // The state is noted here and checked after the loop, since Return closes the box next
            // and its visibility would then say nothing about Escape. A plain QDialog would close
            // on Escape.
            openAfterEscape = box.isVisible();
            QTest::keyClick(box.findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::Key_Return);
        });
        QVERIFY(openAfterEscape);
        QCOMPARE(result, 1);
        QVERIFY(!box.isVisible());
    }

    // While the box is open the main window takes no input.
    void isApplicationModal()
    {
        QWidget mainWindow;
        mainWindow.show();
        ui::AboutBox box(m_errors, &mainWindow);
        bool blocked = false;
        runModally(box, [&] {
            // activeModalWidget names the box only while its loop runs, so this has to be read
            // before close.
            blocked = QApplication::activeModalWidget() == &box && box.windowModality() == Qt::ApplicationModal;
            box.close();
        });
        QVERIFY(blocked);
        QVERIFY(!box.isVisible());
    }

    void opensCentredFirstAndWhereItWasLeftAfterwards()
    {
        ui::AboutBox box(m_errors);
        QPoint first;
        runModally(box, [&] {
            first = box.geometry().center();
            // Moves the box while it is open; the second showing of the same object must then keep
            // this place and not centre itself again.
            box.move(box.pos() + QPoint(40, 30));
            box.done(1);
        });
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // The distance is the sum of both offsets, and up to 4 pixels are allowed for rounding: 2
        // across and 1 down give 3 and pass.
        QVERIFY2(
            (first - centre).manhattanLength() <= 4,
            qPrintable(QStringLiteral("%1,%2 vs %3,%4").arg(first.x()).arg(first.y()).arg(centre.x()).arg(centre.y())));
        QPoint second;
        runModally(box, [&] {
            second = box.geometry().center();
            box.done(1);
        });
        QCOMPARE(second, first + QPoint(40, 30));
    }

    void isOfFixedSizeWithTheProductsTexts()
    {
        ui::AboutBox box(m_errors);
        // Equal minimum and maximum sizes are what keep the user from resizing the box.
        QCOMPARE(box.minimumSize(), box.maximumSize());
        QCOMPARE(box.windowTitle(), QStringLiteral("About"));
        QVERIFY(!(box.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(box.windowFlags() & Qt::WindowMaximizeButtonHint));
        auto text = [&](const char* name) { return box.findChild<QLabel*>(QLatin1String(name))->text(); };
        QCOMPARE(text("ProductName"), QStringLiteral("Brimsel"));
        // The space after the version number is part of the label's text, and the comparison is
        // exact.
        QCOMPARE(text("Version"), QStringLiteral("Version %1 ").arg(QLatin1String(ui::product::kVersion)));
        QCOMPARE(text("Label1"), QString::fromLatin1(ui::product::kWebAddress));
        QCOMPARE(text("Label2"), QStringLiteral("Check the website for updates and additional information."));
        QVERIFY(text("Comments").startsWith(QStringLiteral("Created by the Brimsel developers")));
        QVERIFY(text("Label4").startsWith(QStringLiteral("Email: ")));
        QVERIFY(text("Copyright").contains(QStringLiteral("20")));
        QVERIFY(box.findChild<QPushButton*>(QStringLiteral("OKButton"))->isDefault());
    }

    // The link opens the address and the box stays open.
    void linkOpensTheWebAddress()
    {
        ui::AboutBox box(m_errors);
        LinkRecorder recorder;
        // The handler applies to the whole process: https addresses go to the recorder and no
        // browser is started.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
        bool stillOpen = false;
        runModally(box, [&] {
            QTest::mouseClick(box.findChild<QLabel*>(QStringLiteral("Label1")), Qt::LeftButton);
            stillOpen = box.isVisible();
            box.done(1);
        });
        // Removed before the checks, because a failing check returns from the function at once and
        // the handler would then outlive the recorder.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QVERIFY(stillOpen);
        // Comparing the whole list also checks that one click opens the address exactly once.
        QCOMPARE(recorder.opened, QList<QUrl>{QUrl(QString::fromLatin1(ui::product::kWebAddress))});
        QVERIFY(m_boxes.boxes.empty());
    }

    void nothingIsClippedOrCovered()
    {
        ui::AboutBox box(m_errors);
        const char* texts[] = {"Label1", "Label2", "Comments", "Copyright", "Label4", "Label6"};
        for (const char* name : texts) {
            auto* label = box.findChild<QLabel*>(QLatin1String(name));
            QVERIFY2(box.rect().contains(label->geometry()), name);
            // A wrapping label must be tall enough for its text at its present width. One that
            // does not wrap passes here and has its width checked next.
            QVERIFY2(label->height() >= label->heightForWidth(label->width()) || !label->wordWrap(), name);
            if (!label->wordWrap())
                QVERIFY2(label->width() >= label->sizeHint().width(), name);
            for (const char* other : texts) {
                if (other != name)
                    QVERIFY2(!label->geometry().intersects(box.findChild<QLabel*>(QLatin1String(other))->geometry()),
                             qPrintable(QStringLiteral("%1 covers %2").arg(QLatin1String(name), QLatin1String(other))));
            }
        }
        // The band is left out of the overlap check above because the name, the version and the
        // image are meant to lie on it, wholly inside its edges.
        auto* band = box.findChild<QWidget*>(QStringLiteral("Shape1"));
        for (const char* onBand : {"ProductName", "Version", "Image1"})
            QVERIFY2(band->geometry().contains(box.findChild<QWidget*>(QLatin1String(onBand))->geometry()), onBand);
        QVERIFY(box.rect().contains(box.findChild<QWidget*>(QStringLiteral("OKButton"))->geometry()));
    }
};

QTEST_MAIN(AboutBoxTest)
#include "aboutboxtest.moc"
