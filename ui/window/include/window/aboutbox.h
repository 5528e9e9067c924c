// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The About box's components by object name and the members that hold them:
//
//   AboutBox                  the box
//   Shape1, Image1            m_whiteBand and the icon on it
//   ProductName, Version      m_productName, m_version (on the band)
//   Bevel1                    m_bevel, under the band
//   Copyright, Comments       m_copyright, m_comments
//   Label4                    m_email
//   Label2, Label1            m_updatesNote, m_webLink
//   Label6                    m_socialMedia
//   OKButton                  m_ok

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace ui {

class ClickableLabel;
class ErrorDisplay;

// The About box: the product's name, version and notices and the link to its
// web site. Shown modally again and again; closing it only hides it. It opens
// centred the first time and where it was left afterwards. Enter closes it,
// Escape does not.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(ErrorDisplay& errors, QWidget* parent = nullptr);

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Opens the web address; what comes of it is not looked at.
    void openWebSite();
    QLabel* addLabel(const char* name, const QString& text, int left, int top);
    static void keepBelow(const QWidget* upper, QWidget* lower, int gap);

    ErrorDisplay& m_errors;
    bool m_placed = false;

    QFrame* m_bevel = nullptr;
    ClickableLabel* m_webLink = nullptr;
    QLabel* m_updatesNote = nullptr;
    QLabel* m_comments = nullptr;
    QLabel* m_copyright = nullptr;
    QLabel* m_email = nullptr;
    QWidget* m_whiteBand = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_productName = nullptr;
    QLabel* m_socialMedia = nullptr;
    QLabel* m_icon = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace ui
