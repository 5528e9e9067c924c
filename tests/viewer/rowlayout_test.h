// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

// The cutting of plain text into rows, against a simple model of the rule.
class RowLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void wrapsLikeTheModel_data();
    void wrapsLikeTheModel();
    void randomTextsMatchTheModel_data();
    void randomTextsMatchTheModel();
    void findsRowsOfLongTexts();
};
