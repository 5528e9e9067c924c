// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "testsupport.h"

#include <window/errordisplay.h>
#include <window/mainwindow.h>

#include <lineops/collation.h>
#include <viewer/viewerpane.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace testsupport {

// Builds and shows a main window for a test, then lets the test act on it by component name.
// openWindow() has to come first, because the lookups go through m_form and makeFile() writes into
// m_folder. closeWindow() destroys the window alone, so the temporary folder and the recorded
// boxes can still be examined afterwards.
inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    // An empty file gives an empty array and one that cannot be opened gives the marker, so a
    // comparison tells them apart.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The main window as the tests drive it: made afresh for each test, shown,
// with a temporary folder, its error boxes recorded and its file dialogs
// answered by the test. Components are found by their names.
class WindowTestBase : public QObject {
protected:
    inline static const lineops::TextSettings kSettings{"root", "UTF-8"};

    void openWindow(const lineops::TextSettings& settings = kSettings)
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_collation = std::make_unique<lineops::LineCollation>(settings);
        m_boxes = std::make_unique<RecordingBoxes>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_errors = std::make_unique<ui::ErrorDisplay>(*m_boxes, QStringLiteral("Brimsel"));
        m_form = std::make_unique<ui::MainWindow>(settings, *m_collation, *m_errors, *m_dialogs);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    // A command must not leave the busy cursor behind.
    void closeWindow()
    {
        // The window goes first, so the cursor check also covers what its destructor does.
        m_form.reset();
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    template <typename T>
    T* find(const char* name)
    {
        T* found = m_form->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no component %s", name);
        return found;
    }
    QLineEdit* edit(const char* name) { return find<QLineEdit>(name); }
    // The status line whole: a text too long for the panel shows cut, and whole in its tip.
    QString status()
    {
        const auto* line = find<QLabel>("Label4");
        return line->toolTip().isEmpty() ? line->text() : line->toolTip();
    }
    ui::ViewerPane* pane() { return find<ui::ViewerPane>("RichEdit1"); }
    void click(const char* button) { find<QToolButton>(button)->click(); }

    QString makeFile(const QString& name, const QByteArray& content)
    {
        const QString path = m_folder->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Members are destroyed in reverse order, so m_form goes before the error display, dialogs,
    // boxes and collation it was built from.
    std::unique_ptr<lineops::LineCollation> m_collation;
    std::unique_ptr<RecordingBoxes> m_boxes;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<ui::ErrorDisplay> m_errors;
    std::unique_ptr<ui::MainWindow> m_form;
    std::unique_ptr<QTemporaryDir> m_folder;
};

} // namespace testsupport
