#pragma once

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
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(ErrorDisplay& errors, QWidget* parent = nullptr);

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Opens the web address; what comes of it is not looked at.
    void Label1Click();
    QLabel* addLabel(const char* name, const QString& text, int left, int top);
    static void keepBelow(const QWidget* upper, QWidget* lower, int gap);

    ErrorDisplay& m_errors;
    bool m_placed = false;

    QFrame* Bevel1 = nullptr;
    ClickableLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Comments = nullptr;
    QLabel* Copyright = nullptr;
    QLabel* Label4 = nullptr;
    QWidget* Shape1 = nullptr;
    QLabel* Version = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Image1 = nullptr;
    QPushButton* OKButton = nullptr;
};

} // namespace ui
