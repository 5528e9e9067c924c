// SPDX-License-Identifier: GPL-3.0-or-later
// The file dialogs: what they remember between showings, and how the real
// dialog is set up (no overwrite question, names of missing files taken,
// patterns matched without regard to letter case).
#include "testsupport.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A request as a window makes it.
ui::FileDialogRequest request(ui::FileDialogKind kind, const QString& start, const QStringList& filters = {},
                              const QString& selected = {}, bool several = false)
{
    ui::FileDialogRequest made;
    made.kind = kind;
    made.startName = start;
    made.filters = filters;
    made.selectedFilter = selected;
    made.several = several;
    return made;
}

} // namespace

class FileDialogTest : public QObject {
    Q_OBJECT
private slots:
    void remembersTheLastNameAndFilter()
    {
        testsupport::ScriptedDialogs runner;
        ui::FileDialog dialog(runner, ui::FileDialogKind::Open, ui::openDialogFilters());

        runner.choose(QStringLiteral("/data/a.log"), QStringLiteral("All files (*)"));
        QCOMPARE(dialog.execute(nullptr), std::optional<QString>(QStringLiteral("/data/a.log")));
        runner.choose(QStringLiteral("/data/b.txt"),
                      QStringLiteral("Text files (*.txt *.csv *.log *.tsv *.lst *.gz *.zst *.xz)"));
        dialog.execute(nullptr);

        QCOMPARE(runner.requests.size(), std::size_t(2));
        QCOMPARE(runner.requests[0].startName, QString());
        QCOMPARE(runner.requests[0].selectedFilter,
                 QStringLiteral("Text files (*.txt *.csv *.log *.tsv *.lst *.gz *.zst *.xz)"));
        QCOMPARE(runner.requests[0].filters,
                 QStringList({"Text files (*.txt *.csv *.log *.tsv *.lst *.gz *.zst *.xz)", "All files (*)"}));
        QCOMPARE(runner.requests[1].startName, QStringLiteral("/data/a.log"));
        QCOMPARE(runner.requests[1].selectedFilter, QStringLiteral("All files (*)"));
        QCOMPARE(dialog.fileName(), QStringLiteral("/data/b.txt"));
    }

    void cancellingRemembersNothingNew()
    {
        testsupport::ScriptedDialogs runner;
        ui::FileDialog dialog(runner, ui::FileDialogKind::Save);
        runner.choose(QStringLiteral("/data/out.txt"));
        dialog.execute(nullptr);
        runner.cancel();
        QCOMPARE(dialog.execute(nullptr), std::nullopt);
        QCOMPARE(dialog.fileName(), QStringLiteral("/data/out.txt"));
        // A second cancelled showing is needed to see that the name kept after the first cancel is
        // also sent out again as the start name.
        runner.cancel();
        dialog.execute(nullptr);
        QCOMPARE(runner.requests.back().startName, QStringLiteral("/data/out.txt"));
        QVERIFY(runner.requests.back().filters.isEmpty());
    }

    void realDialogIsSetUpAsAsked()
    {
        QFileDialog dialog;
        ui::configureFileDialog(dialog, request(ui::FileDialogKind::Save, QStringLiteral("/tmp/x/out.txt")));
        QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog.fileMode(), QFileDialog::AnyFile);
        // The dialog asks before it names an existing file.
        QVERIFY(!dialog.testOption(QFileDialog::DontConfirmOverwrite));
        // The desktop's own dialog where it has one.
        QVERIFY(!dialog.testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(dialog.viewMode(), QFileDialog::Detail);
        QVERIFY(dialog.defaultSuffix().isEmpty());
        QCOMPARE(dialog.windowModality(), Qt::WindowModal);

        QFileDialog open;
        ui::configureFileDialog(open, request(ui::FileDialogKind::Open, {}, ui::openDialogFilters(),
                                              QStringLiteral("All files (*)"), true));
        QCOMPARE(open.acceptMode(), QFileDialog::AcceptOpen);
        // Several existing files, for several sources or lists.
        QCOMPARE(open.fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(open.selectedNameFilter(), QStringLiteral("All files (*)"));
        // Wide enough for the columns of the detail view.
        QVERIFY(open.width() >= open.fontMetrics().averageCharWidth() * 80 ||
                open.width() >= open.screen()->availableGeometry().width() * 8 / 10);
    }

    // LIST.TXT shows under "Text files" as list.txt does, and the logs and
    // compressed lists too; other files only under "All files".
    void filtersIgnoreLetterCase_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("text files") << QStringLiteral("Text files (*.txt *.csv *.log *.tsv *.lst *.gz *.zst *.xz)")
                                    << QStringList({"LIST.TXT", "list.txt", "mixed.Txt", "run.log", "words.CSV.gz"});
        // Every file, those without an extension too.
        QTest::newRow("all files") << QStringLiteral("All files (*)")
                                   << QStringList({"LIST.TXT", "list.txt", "mixed.Txt", "run.log", "words.CSV.gz",
                                                   "notes.md", "README"});
    }
    void filtersIgnoreLetterCase()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        QTemporaryDir folder;
        for (const char* name :
             {"LIST.TXT", "list.txt", "mixed.Txt", "run.log", "words.CSV.gz", "notes.md", "README"}) {
            QFile file(folder.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QFileDialog dialog;
        ui::configureFileDialog(dialog,
                                request(ui::FileDialogKind::Open, folder.filePath(QStringLiteral("chosen-before")),
                                        ui::openDialogFilters(), filter));
        auto* model = dialog.findChild<QFileSystemModel*>();
        QVERIFY(model);
        shown.sort();
        // The model loads the folder in the background; what the filter does
        // not pass is either left out or greyed out (disabled).
        auto visibleNames = [&] {
            QStringList visible;
            const QModelIndex root = model->index(folder.path());
            for (int row = 0; row < model->rowCount(root); ++row) {
                const QModelIndex index = model->index(row, 0, root);
                if (model->flags(index) & Qt::ItemIsEnabled)
                    visible << model->fileName(index);
            }
            visible.sort();
            return visible;
        };
        QTRY_COMPARE(visibleNames().join(QLatin1Char(' ')), shown.join(QLatin1Char(' ')));
    }
};

QTEST_MAIN(FileDialogTest)
#include "filedialogtest.moc"
