// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QFileDialog;
class QWidget;

namespace ui {

enum class FileDialogKind { Open, Save };

// What one showing of a file dialog starts with.
struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    QString startName;      // the name the dialog gave last; empty at first
    QStringList filters;    // "Text Files (*.TXT)", ...; empty for none
    QString selectedFilter; // the filter entry to start with
    bool several = false;   // whether several existing files may be chosen
    QString title;          // empty for the dialog's own
};

// What the user chose.
struct FileDialogAnswer {
    QString name;
    QString selectedFilter;
    // Every name chosen, `name` first; empty when only `name` was.
    QStringList names;
};

// Runs one file dialog to its end; a test answers it without a window.
class FileDialogRunner {
public:
    virtual ~FileDialogRunner() = default;
    // Empty when the user cancelled.
    virtual std::optional<FileDialogAnswer> run(QWidget* parent, const FileDialogRequest& request) = 0;
};

// Sets a QFileDialog up for a request: window-modal, the desktop's own
// dialog where it has one, sized to show its columns; the open dialog taking
// several existing files, the save dialog asking before it names an
// existing one; no extension added.
void configureFileDialog(QFileDialog& dialog, const FileDialogRequest& request);

// QFileDialog set up as above.
class QtFileDialogRunner : public FileDialogRunner {
public:
    std::optional<FileDialogAnswer> run(QWidget* parent, const FileDialogRequest& request) override;
};

// A file dialog that remembers, for the run, the last name it gave and the
// filter entry chosen with it; a cancelled showing remembers nothing new.
class FileDialog {
public:
    FileDialog(FileDialogRunner& runner, FileDialogKind kind, QStringList filters = {});

    // The chosen name, or nothing when the user cancelled.
    std::optional<QString> execute(QWidget* parent);
    // The chosen names (several, where the dialog lets the user choose
    // several), or nothing when the user cancelled.
    std::optional<QStringList> executeMany(QWidget* parent, const QString& title = {});

    const QString& fileName() const noexcept { return m_fileName; }
    // The folder of the last name given, and the filter entry chosen with it;
    // what a later run of the program starts the dialog with.
    QString folder() const;
    const QString& selectedFilter() const noexcept { return m_selectedFilter; }
    // Starts in `folder` (when no name was given yet) with `filter` selected,
    // if it is one of the dialog's entries.
    void restore(const QString& folder, const QString& filter);

private:
    std::optional<QStringList> run(QWidget* parent, bool several, const QString& title);

    FileDialogRunner& m_runner;
    FileDialogKind m_kind;
    QStringList m_filters;
    QString m_fileName;
    QString m_folder;
    QString m_selectedFilter;
};

// The open dialog's entries: text files (plain and compressed) and all files.
QStringList openDialogFilters();

} // namespace ui
