// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/errors.h"
#include "lineops/settings.h"

#include <QAbstractScrollArea>

#include <cstdint>
#include <memory>
#include <string>

class QTextDocument;
class QTextEdit;

namespace ui {

// "Failed to Load Stream": neither the rich-text nor the plain-text reading worked.
class EOutOfResources : public lineops::Error {
public:
    EOutOfResources() : lineops::Error("Failed to Load Stream") {}
};

class PlainText;
class RowIndex;

// The read-only text area that shows one file at a time. Content that begins
// with "{\rtf" is shown as formatted rich text, anything else as plain text
// in a fixed-pitch face, wrapped at the pane's width. Plain text of any size
// is shown through a compact row index: only the visible rows are decoded.
// When the width of a large text changes, the visible rows are laid out at
// once and the index on another thread; the row count and the scroll bar
// settle when it is done, or as soon as something asks for them.
class ViewerPane : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ViewerPane(QWidget* parent = nullptr);
    ~ViewerPane() override;

    // The charset the file's bytes are decoded from; tests pass it, the
    // program passes lineops::textSettingsFromEnvironment().
    void setTextSettings(const lineops::TextSettings& settings);

    // Replaces the whole text with the content of the file `fileName` names
    // in bytes (QFile::encodeName of a box's text): rich text when it begins
    // with "{\rtf", plain text otherwise, all on the calling thread; FileLoad
    // does the same with the slow part on another thread.
    // Throws lineops::EFOpenError (pane keeps its text) or ui::EOutOfResources.
    void showFile(const std::string& fileName);

    // Rows as laid out at the current width; 0 when empty; a final line break adds none.
    std::int64_t lineCount() const;
    // Lines of the text shown, whatever the width: of plain text, its line
    // breaks (CR LF, LF or a lone CR) and a last line without one; of rich
    // text, its paragraphs. 0 when empty.
    std::int64_t textLineCount() const;

    void clear();

    // The selected text, line breaks as "\n"; what Copy puts on the clipboard.
    QString selectedText() const;
    void selectAll();
    void copy() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Loads fill the pane through these; a FileLoad notes the charset and width.
    friend class FileLoad;
    void showPlainText(std::unique_ptr<PlainText> text, std::unique_ptr<RowIndex> rows, std::uint64_t lines);
    void showRichText(std::unique_ptr<QTextDocument> document);
    void dropContent();

    class Relayout;
    // Starts laying out a large text at the current width off this thread,
    // keeping the top row's place; false where the text is laid out here.
    bool relayoutInBackground(int columns);
    // Takes the finished index of a relayout, waiting for it if need be.
    void settleLayout() const;
    void adoptRelayout(const Relayout* relayout);

    int cellWidth() const;
    int rowHeight() const;
    int columnsAt(bool withBar) const;
    int visibleRows() const;
    const RowIndex& rows() const;
    void updateLayout();
    void updateScrollBar();
    void setTopRow(std::int64_t row);
    std::int64_t maxTopRow() const;

    static constexpr int kTextMargin = 2;

    std::uint64_t offsetAt(QPoint viewportPos) const;
    std::uint64_t offsetInRow(std::int64_t row, int column) const;
    int columnOfOffset(std::int64_t row, std::uint64_t offset) const;
    std::uint64_t stepChar(std::uint64_t offset, bool forward) const;
    void moveCaret(std::uint64_t offset, bool extend);
    void offerSelection();
    void moveCaretByRows(std::int64_t delta, bool extend);
    void ensureCaretVisible();

    lineops::TextSettings m_settings;
    std::unique_ptr<PlainText> m_plain;
    // The lines of the plain text, however it wraps.
    std::uint64_t m_plainLines = 0;
    mutable std::unique_ptr<RowIndex> m_rows;
    QTextEdit* m_rich = nullptr;
    bool m_barShown = false;
    // The top row; while a relayout runs it belongs to the former width, and
    // m_interimTop, the offset the top row starts at, is what is drawn, at
    // m_interimColumns.
    mutable std::int64_t m_topRow = 0;
    mutable std::unique_ptr<Relayout> m_relayout;
    std::uint64_t m_interimTop = 0;
    int m_interimColumns = 0;
    std::int64_t m_rowsPerStep = 1;
    std::uint64_t m_anchor = 0;
    std::uint64_t m_caret = 0;
    int m_goalColumn = -1;
    bool m_offerPending = false;
};

} // namespace ui
