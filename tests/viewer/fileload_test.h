// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

// A file loaded into the pane in steps, the slow one on another thread.
class FileLoadTest : public QObject {
    Q_OBJECT
private slots:
    void loadOnAnotherThreadShowsWhatShowFileShows_data();
    void loadOnAnotherThreadShowsWhatShowFileShows();
    void reportsOneRisingRunToItsEnd();
    void stopLeavesThePaneAsItWas_data();
    void stopLeavesThePaneAsItWas();
    void utf16WithItsMarkShowsAsText_data();
    void utf16WithItsMarkShowsAsText();
};
