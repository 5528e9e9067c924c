// SPDX-License-Identifier: GPL-3.0-or-later
#include "fileload_test.h"
#include "rowlayout_test.h"
#include "viewerpane_test.h"

#include <QApplication>
#include <QTest>

#include <cstring>
#include <memory>
#include <vector>

// Runs the suite named by the first argument (all of them without one); the
// remaining arguments go to Qt Test.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::vector<std::unique_ptr<QObject>> suites;
    suites.push_back(std::make_unique<FileLoadTest>());
    suites.push_back(std::make_unique<RowLayoutTest>());
    suites.push_back(std::make_unique<ViewerPaneTest>());

    const char* only = argc > 1 && argv[1][0] != '-' ? argv[1] : nullptr;
    std::vector<char*> rest{argv[0]};
    for (int i = only ? 2 : 1; i < argc; ++i)
        rest.push_back(argv[i]);
    int failed = 0;
    bool ran = false;
    for (const auto& suite : suites) {
        if (only && std::strcmp(suite->metaObject()->className(), only) != 0)
            continue;
        ran = true;
        failed += QTest::qExec(suite.get(), static_cast<int>(rest.size()), rest.data());
    }
    return ran ? failed : 1;
}
