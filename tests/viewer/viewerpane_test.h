// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

// The pane as the main window uses it: show file, line count and clear.
class ViewerPaneTest : public QObject {
    Q_OBJECT
private slots:
    void countsLines_data();
    void countsLines();
    void clearEmptiesThePane();
    void wrapsAtThePaneWidth();
    void showsRichTextFormatted();
    void countsRichTextByShownRows();
    void rejectedRichTextShowsAsPlainText();
    void missingFileKeepsTheText();
    void secondFileReplacesTheFirst();
    void showsNulAndUndecodableBytes_data();
    void showsNulAndUndecodableBytes();
    void unknownCharsetFailsToLoad();
    void keyboardSelectsAndCopies();
    void typingChangesNothing();
    void scrollsToTheEnd();
    void stepsOverCharactersAcrossRows();
    void drawsALargeTextAtOnceWhenTheWidthChanges();
};
