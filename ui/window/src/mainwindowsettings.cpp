// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window remembers between runs of the program.
#include "window/mainwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDataStream>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QRect>
#include <QScreen>
#include <QSettings>

#include <algorithm>

namespace ui {

namespace {
const QString kGeometry = QStringLiteral("window/geometry");
const QString kViewSource = QStringLiteral("view/sourceFile");
const QString kViewSaved = QStringLiteral("view/savedFile");
const QString kOpenFolder = QStringLiteral("openDialog/folder");
const QString kOpenFilter = QStringLiteral("openDialog/filter");
const QString kSaveFolder = QStringLiteral("saveDialog/folder");
const QString kSaveFilter = QStringLiteral("saveDialog/filter");
const QString kListFolder = QStringLiteral("listDialog/folder");
const QString kRecent = QStringLiteral("recent/files");
constexpr int kMostRecent = 8;

// Only a stored "false" turns a switch off; anything else, or nothing, leaves
// it at its default, on.
bool switchValue(const QSettings& settings, const QString& key)
{
    return settings.value(key).toString() != QLatin1String("false");
}
} // namespace

std::unique_ptr<QSettings> MainWindow::userSettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("brimsel"),
                                       QStringLiteral("brimsel"));
}

void MainWindow::rememberIn(std::unique_ptr<QSettings> settings)
{
    m_remembered = std::move(settings);
    if (!m_remembered)
        return;
    // What cannot be read leaves today's defaults; a broken file is no error.
    const QSettings& stored = *m_remembered;
    restoreSize(stored.value(kGeometry).toByteArray());
    m_viewSource->setChecked(switchValue(stored, kViewSource));
    m_viewSaved->setChecked(switchValue(stored, kViewSaved));
    m_openDialog.restore(stored.value(kOpenFolder).toString(), stored.value(kOpenFilter).toString());
    m_saveDialog.restore(stored.value(kSaveFolder).toString(), stored.value(kSaveFilter).toString());
    m_listDialog.restore(stored.value(kListFolder).toString(), {});
    m_recent = stored.value(kRecent).toStringList();
    m_recent.removeAll(QString());
    while (m_recent.size() > kMostRecent)
        m_recent.removeLast();
    updateRecentMenu();
    restoreChoices(stored);
}

// The sources opened last, the latest first; several opened together are one entry.
void MainWindow::rememberRecent(const QStringList& names)
{
    const QString entry = joinSourceNames(names);
    m_recent.removeAll(entry);
    m_recent.prepend(entry);
    while (m_recent.size() > kMostRecent)
        m_recent.removeLast();
    updateRecentMenu();
}

void MainWindow::updateRecentMenu()
{
    m_recentMenu->clear();
    int number = 0;
    for (const QString& entry : m_recent) {
        const QStringList names = splitSourceNames(entry);
        QString shown = names.size() > 1 ? tr("%1 and %n more", nullptr, static_cast<int>(names.size() - 1))
                                               .arg(QFileInfo(names.front()).fileName())
                                         : QFileInfo(names.front()).fileName();
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = m_recentMenu->addAction(QStringLiteral("&%1 %2").arg(++number).arg(shown));
        action->setToolTip(entry);
        action->setStatusTip(entry);
        connect(action, &QAction::triggered, this,
                [this, entry] { runCommand([this, entry] { useSource(entry, {}); }); });
    }
    if (!m_recent.isEmpty()) {
        m_recentMenu->addSeparator();
        QAction* clear = m_recentMenu->addAction(tr("&Clear the List"));
        connect(clear, &QAction::triggered, this, [this] {
            m_recent.clear();
            updateRecentMenu();
        });
    }
    m_recentMenu->setEnabled(!m_recent.isEmpty());
    m_recentMenu->setToolTipsVisible(true);
}

// A stored size smaller than the window can be, or an entry that is no
// window geometry at all, is damaged: the window keeps its default size and
// place.
void MainWindow::restoreSize(const QByteArray& geometry)
{
    QDataStream stream(geometry);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame;
    QRect normal;
    stream >> magic >> major >> minor >> frame >> normal;
    const QSize least = minimumSizeHint().expandedTo(minimumSize());
    const bool damaged =
        stream.status() != QDataStream::Ok || normal.width() < least.width() || normal.height() < least.height();
    if (damaged || !restoreGeometry(geometry)) {
        const QPoint centre = geometry.isEmpty() ? pos() + rect().center() : screen()->availableGeometry().center();
        resize(m_defaultSize);
        move(centre - rect().center());
    }
    fitToScreen();
}

// The window, its frame included, within the room its screen leaves free of
// panels: smaller where it must be (its least size too), then moved inside.
void MainWindow::fitToScreen()
{
    const QScreen* place = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (place == nullptr)
        return;
    const QRect room = place->availableGeometry();
    // Before the window manager has framed the window, a title bar's worth.
    const QRect frame = frameGeometry();
    const QMargins margins = isVisible() && frame != geometry()
                                 ? QMargins(geometry().left() - frame.left(), geometry().top() - frame.top(),
                                            frame.right() - geometry().right(), frame.bottom() - geometry().bottom())
                                 : QMargins(0, fontMetrics().height() * 2, 0, 0);
    const QSize most = room.size().shrunkBy(margins);
    setMinimumSize(minimumSize().boundedTo(most));
    if (isMaximized() || isFullScreen())
        return;
    resize(size().boundedTo(most));
    const QSize outer = size().grownBy(margins);
    const int left = std::clamp(pos().x(), room.left(), room.right() + 1 - outer.width());
    const int top = std::clamp(pos().y(), room.top(), room.bottom() + 1 - outer.height());
    move(left, top);
}

void MainWindow::saveSettings()
{
    if (!m_remembered)
        return;
    QSettings& stored = *m_remembered;
    stored.setValue(kGeometry, saveGeometry());
    stored.setValue(kViewSource, m_viewSource->isChecked());
    stored.setValue(kViewSaved, m_viewSaved->isChecked());
    stored.setValue(kOpenFolder, m_openDialog.folder());
    stored.setValue(kOpenFilter, m_openDialog.selectedFilter());
    stored.setValue(kSaveFolder, m_saveDialog.folder());
    stored.setValue(kSaveFilter, m_saveDialog.selectedFilter());
    stored.setValue(kListFolder, m_listDialog.folder());
    stored.setValue(kRecent, m_recent);
    saveChoices(stored);
    // A settings file that cannot be written is lost quietly: nothing the user did failed.
    stored.sync();
}

} // namespace ui
