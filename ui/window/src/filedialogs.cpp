// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/filedialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>

namespace ui {

// Asks the user for files to open or a name to save to, and remembers the last name and filter for
// the next time. FileDialog builds a request from what it remembers and hands it to its runner;
// QtFileDialogRunner shows a QFileDialog set up by configureFileDialog(). The answer travels back
// the same way and updates the memory, while a cancelled dialog yields nullopt and changes
// nothing. folder() and restore() carry the folder from one FileDialog object to another.
QStringList openDialogFilters()
{
    return {QCoreApplication::translate("ui::FileDialog", "Text files (*.txt *.csv *.log *.tsv *.lst *.gz *.zst *.xz)"),
            QCoreApplication::translate("ui::FileDialog", "All files (*)")};
}

namespace {

// Wide and tall enough for the name, size, type and date columns of the
// dialog's detail view at the desktop's font, within the screen.
QSize roomyDialogSize(const QWidget* parent)
{
    const QFontMetrics metrics(QApplication::font());
    QSize size(metrics.averageCharWidth() * 140, metrics.height() * 34);
    // Width and height are capped separately at nine tenths of the free area: 1920 by 1080 allows
    // at most 1728 by 972. Without a screen the size stays uncapped.
    if (const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    return size;
}

// Qt's own dialog gives its size, type and date columns the room of their
// contents once a folder is read; the names take the rest.
void fitColumnsOnceRead(QFileDialog& dialog)
{
    // Either child can be absent, and then there are no columns to fit.
    auto* model = dialog.findChild<QFileSystemModel*>();
    auto* view = dialog.findChild<QTreeView*>();
    if (model == nullptr || view == nullptr)
        return;
    // The view is the connection's context object, so the connection ends with it and the captured
    // pointer is not used afterwards. Column 0, the names, is skipped.
    QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [view] {
        for (int column = 1; column < view->header()->count(); ++column)
            view->resizeColumnToContents(column);
    });
}

} // namespace

void configureFileDialog(QFileDialog& dialog, const FileDialogRequest& request)
{
    dialog.setWindowModality(Qt::WindowModal);
    const bool opening = request.kind == FileDialogKind::Open;
    dialog.setAcceptMode(opening ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // AnyFile also accepts a name that does not exist yet, even when opening; ExistingFiles does
    // not.
    dialog.setFileMode(opening && request.several ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    if (!request.title.isEmpty())
        dialog.setWindowTitle(request.title);
    dialog.setDefaultSuffix(QString());
    // Qt's own dialog, where the desktop has none, matches LIST.TXT too.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    dialog.setViewMode(QFileDialog::Detail);
    fitColumnsOnceRead(dialog);
    dialog.resize(roomyDialogSize(dialog.parentWidget()));
    if (!request.filters.isEmpty()) {
        dialog.setNameFilters(request.filters);
        dialog.selectNameFilter(request.selectedFilter.isEmpty() ? request.filters.first() : request.selectedFilter);
    }
    if (!request.startName.isEmpty()) {
        // A start name ending in a slash is a folder: "/data/in/" gives the directory "/data/in"
        // and an empty file name. Without the slash, "in" would be taken for a file in "/data".
        const QFileInfo start(request.startName);
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.fileName());
    }
}

std::optional<FileDialogAnswer> QtFileDialogRunner::run(QWidget* parent, const FileDialogRequest& request)
{
    QFileDialog dialog(parent);
    configureFileDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    // An accepted dialog without a usable name counts as cancelled, so an answer always carries a
    // first name.
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return FileDialogAnswer{chosen.first(), dialog.selectedNameFilter(), chosen};
}

FileDialog::FileDialog(FileDialogRunner& runner, FileDialogKind kind, QStringList filters)
    : m_runner(runner), m_kind(kind), m_filters(std::move(filters))
{
    if (!m_filters.isEmpty())
        m_selectedFilter = m_filters.first();
}

std::optional<QString> FileDialog::execute(QWidget* parent)
{
    // front() is valid because run() returns either nullopt or at least one name.
    std::optional<QStringList> names = run(parent, false, {});
    if (!names)
        return std::nullopt;
    return names->front();
}

std::optional<QStringList> FileDialog::executeMany(QWidget* parent, const QString& title)
{
    // Only an Open dialog may return several names; for Save the request stays at one.
    return run(parent, m_kind == FileDialogKind::Open, title);
}

std::optional<QStringList> FileDialog::run(QWidget* parent, bool several, const QString& title)
{
    // A remembered folder alone opens the dialog in it with no name selected.
    const QString start = m_fileName.isEmpty() && !m_folder.isEmpty() ? m_folder + QLatin1Char('/') : m_fileName;
    const FileDialogRequest request{m_kind, start, m_filters, m_selectedFilter, several, title};
    std::optional<FileDialogAnswer> answer = m_runner.run(parent, request);
    if (!answer || answer->name.isEmpty())
        return std::nullopt;
    // Just the first name is remembered, and the next dialog starts from it. From here on it takes
    // precedence over a restored folder.
    m_fileName = answer->name;
    // A filter that is not in the list is not taken over, so the earlier selection stays valid for
    // the next request.
    if (!m_filters.isEmpty() && m_filters.contains(answer->selectedFilter))
        m_selectedFilter = answer->selectedFilter;
    // A runner may fill in the single name alone; the list is then made from it.
    return answer->names.isEmpty() ? QStringList{answer->name} : answer->names;
}

QString FileDialog::folder() const
{
    // The folder of the last chosen name wins: after "/data/a.txt" this is "/data", whatever was
    // restored.
    return m_fileName.isEmpty() ? m_folder : QFileInfo(m_fileName).absolutePath();
}

void FileDialog::restore(const QString& folder, const QString& filter)
{
    m_folder = folder;
    // An unknown filter is ignored and the current one stays, at first the list's first entry.
    if (m_filters.contains(filter))
        m_selectedFilter = filter;
}

} // namespace ui
