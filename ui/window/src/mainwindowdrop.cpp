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

// Local files only: a web address or plain text is not offered as a drop.
bool carriesLocalFiles(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls() || data->urls().isEmpty())
        return false;
    for (const QUrl& url : data->urls())
        if (!url.isLocalFile())
            return false;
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

// One file per drop: on the output name box it names the output, anywhere
// else it is the source, as Open File takes it. A folder or several files are
// refused as a name that cannot be opened is.
void MainWindow::dropFiles(const QDropEvent& drop, bool asOutput)
{
    const QList<QUrl> urls = drop.mimeData()->urls();
    runCommand([&] {
        const QString name = urls.front().toLocalFile();
        const std::string encoded = QFile::encodeName(name).toStdString();
        if (urls.size() > 1)
            lineops::throwOpenError(encoded, "Only one file can be dropped at a time");
        if (QFileInfo(name).isDir()) {
            if (asOutput)
                lineops::throwCreateError(encoded, EISDIR);
            lineops::throwOpenError(encoded, EISDIR);
        }
        if (asOutput)
            m_outputName->setText(name);
        else
            useSource(name, {});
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
