#include "window/filedialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace ui {

QStringList openDialogFilters()
{
    return {QStringLiteral("Text Files (*.TXT)"), QStringLiteral("Text file logs (*.LOG)"),
            QStringLiteral("All Files (*.*)")};
}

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
    const FileDialogRequest request{m_kind, m_fileName, m_filters, m_selectedFilter};
    std::optional<FileDialogAnswer> answer = m_runner.run(parent, request);
    if (!answer || answer->name.isEmpty())
        return std::nullopt;
    m_fileName = answer->name;
    if (!m_filters.isEmpty() && m_filters.contains(answer->selectedFilter))
        m_selectedFilter = answer->selectedFilter;
    return m_fileName;
}

} // namespace ui
