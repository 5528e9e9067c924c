// SPDX-License-Identifier: GPL-3.0-or-later
// Files dragged from the desktop onto the main window.
#include "window/mainwindow.h"

#include <lineops/errors.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include <cerrno>

namespace ui {

namespace {

// Local files only: a web address, plain text or a file of another machine
// (file://host/...) is not offered as a drop.
bool carriesLocalFiles(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls() || data->urls().isEmpty())
        return false;
    for (const QUrl& url : data->urls()) {
        const bool thisMachine =
            url.host().isEmpty() || url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
        if (!url.isLocalFile() || !thisMachine)
            return false;
    }
    return true;
}

} // namespace

bool MainWindow::takeDrag(QEvent* event)
{
    auto* drag = static_cast<QDropEvent*>(event);
    if (!carriesLocalFiles(drag->mimeData()))
        return false;
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
    return true;
}

// Files dropped anywhere but on the output name box are the sources, as
// Open File takes them, several at once too; one dropped on that box names
// the output. A folder is refused as a name that cannot be opened is.
void MainWindow::dropFiles(const QDropEvent& drop, bool asOutput)
{
    const QList<QUrl> urls = drop.mimeData()->urls();
    runCommand([&] {
        QStringList names;
        for (const QUrl& url : urls) {
            QUrl local = url;
            local.setHost(QString());
            names << local.toLocalFile();
        }
        if (asOutput && names.size() > 1)
            throw lineops::Error(tr("Only one file can be the output: drop several files elsewhere in the window "
                                    "to take them as the sources.")
                                     .toLocal8Bit()
                                     .toStdString());
        for (const QString& name : names) {
            if (!QFileInfo(name).isDir())
                continue;
            const std::string encoded = QFile::encodeName(name).toStdString();
            if (asOutput)
                lineops::throwCreateError(encoded, EISDIR);
            lineops::throwOpenError(encoded, EISDIR);
        }
        if (asOutput)
            m_outputName->setText(names.front());
        else
            useSource(joinSourceNames(names), {});
    });
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    takeDrag(event);
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    takeDrag(event);
}

void MainWindow::dropEvent(QDropEvent* event)
{
    if (takeDrag(event))
        dropFiles(*event, false);
}

// The name boxes would take a dropped file as text to insert.
bool MainWindow::filterDrop(QObject* watched, QEvent* event)
{
    if (watched != m_sourceName && watched != m_outputName)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: return takeDrag(event);
    case QEvent::Drop:
        if (!takeDrag(event))
            return false;
        dropFiles(*static_cast<QDropEvent*>(event), watched == m_outputName);
        return true;
    default: return false;
    }
}

} // namespace ui
