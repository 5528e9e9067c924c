// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/filedialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>

namespace ui {

QStringList openDialogFilters()
{
    return {QCoreApplication::translate("ui::FileDialog", "Text Files (*.TXT)"),
            QCoreApplication::translate("ui::FileDialog", "Text file logs (*.LOG)"),
            QCoreApplication::translate("ui::FileDialog", "All Files (*.*)")};
}

namespace {

// "*.*" means every file, as on the platform the filter text comes from; Qt
// would leave out the names without a full stop. The entry keeps its text and
// the dialog's list gets the pattern "*".
void matchEveryFileUnderStarDotStar(QFileDialog& dialog)
{
    auto apply = [&dialog](const QString& filter) {
        if (!filter.contains(QLatin1String("(*.*)")))
            return;
        if (auto* model = dialog.findChild<QFileSystemModel*>())
            model->setNameFilters({QStringLiteral("*")});
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, apply);
    apply(dialog.selectedNameFilter());
}

} // namespace

void configureFileDialog(QFileDialog& dialog, const FileDialogRequest& request)
{
    // Qt's own dialog on every desktop: the desktop dialogs refuse a typed
    // name of a file that does not exist and match patterns with regard to
    // letter case, so LIST.TXT would be missing under "Text Files".
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::WindowModal);
    const bool opening = request.kind == FileDialogKind::Open;
    dialog.setAcceptMode(opening ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(QString());
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    if (!request.filters.isEmpty()) {
        dialog.setNameFilters(request.filters);
        dialog.selectNameFilter(request.selectedFilter.isEmpty() ? request.filters.first() : request.selectedFilter);
        matchEveryFileUnderStarDotStar(dialog);
    }
    if (!request.startName.isEmpty()) {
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
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return FileDialogAnswer{chosen.first(), dialog.selectedNameFilter()};
}

FileDialog::FileDialog(FileDialogRunner& runner, FileDialogKind kind, QStringList filters)
    : m_runner(runner), m_kind(kind), m_filters(std::move(filters))
{
    if (!m_filters.isEmpty())
        m_selectedFilter = m_filters.first();
}

std::optional<QString> FileDialog::execute(QWidget* parent)
{
    // A remembered folder alone opens the dialog in it with no name selected.
    const QString start = m_fileName.isEmpty() && !m_folder.isEmpty() ? m_folder + QLatin1Char('/') : m_fileName;
    const FileDialogRequest request{m_kind, start, m_filters, m_selectedFilter};
    std::optional<FileDialogAnswer> answer = m_runner.run(parent, request);
    if (!answer || answer->name.isEmpty())
        return std::nullopt;
    m_fileName = answer->name;
    if (!m_filters.isEmpty() && m_filters.contains(answer->selectedFilter))
        m_selectedFilter = answer->selectedFilter;
    return m_fileName;
}

QString FileDialog::folder() const
{
    return m_fileName.isEmpty() ? m_folder : QFileInfo(m_fileName).absolutePath();
}

void FileDialog::restore(const QString& folder, const QString& filter)
{
    m_folder = folder;
    if (m_filters.contains(filter))
        m_selectedFilter = filter;
}

} // namespace ui
