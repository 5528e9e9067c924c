#pragma once

#include "lineops/errors.h"
#include "lineops/settings.h"

#include <QAbstractScrollArea>

#include <cstdint>
#include <memory>
#include <string>

namespace ui {

// "Failed to Load Stream": neither the rich-text nor the plain-text reading worked.
class EOutOfResources : public lineops::Error {
public:
    EOutOfResources() : lineops::Error("Failed to Load Stream") {}
};

class PlainTextView;

// The read-only text area that shows one file at a time. Content that begins
// with "{\rtf" is shown as formatted rich text, anything else as plain text
// in a fixed-pitch face, wrapped at the pane's width. Plain text of any size
// is shown from a compact row index, so only the visible rows are decoded.
class ViewerPane : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ViewerPane(QWidget* parent = nullptr);
    ~ViewerPane() override;

    // The charset the file's bytes are decoded from; tests pass it, the
    // program passes lineops::textSettingsFromEnvironment().
    void setTextSettings(const lineops::TextSettings& settings);

    // Replaces the whole text with the file's content (rich text when it
    // begins with "{\rtf", plain text otherwise).
    // Throws lineops::EFOpenError (pane keeps its text) or ui::EOutOfResources.
    void showFile(const std::string& fileName); // the name as bytes (QFile::encodeName of the box's text)

    // Rows as laid out at the current width; 0 when empty; a final line break adds none.
    std::int64_t lineCount() const;

    void clear();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    lineops::TextSettings m_settings;
    QString m_text;
};

} // namespace ui
