// SPDX-License-Identifier: GPL-3.0-or-later
// The plain-text side of the viewer pane: drawing the visible rows, the
// caret and the selection, and what the mouse and the keyboard do to them.
#include "viewer/viewerpane.h"

#include "plaintextlayout.h"

#include "lineops/lines.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace ui {
namespace {

// A row as drawn: its text with tabs spread over their cells, and for each
// character its first column and its byte offset; one more entry marks the end.
struct RowCells {
    QString text;
    std::vector<int> columns;
    std::vector<std::uint64_t> offsets;
    // An index into `text` in QChars, kept apart from the character's number because a tab fills
    // several and a character above U+FFFF takes two.
    std::vector<qsizetype> textPositions;
    bool onlyLatin1 = true; // all in the face itself, every glyph one cell wide
};

// Spreads one row over the cell grid that drawing, hit testing and caret steps share. With a
// kTabCells of 8, "a", tab, "b" gives columns 0, 1, 8 and the end entry 9, while the offsets go up
// by one byte each.
RowCells cellsOf(const PlainText& text, const TextRow& row)
{
    // Kept between calls so that painting a screenful of rows does not allocate a buffer for each.
    // Nothing in the returned RowCells points into it, so the next call may overwrite it.
    static thread_local std::vector<DecodedChar> decoded;
    text.decodeRange(row.begin, row.end, decoded);
    RowCells cells;
    cells.text.reserve(static_cast<qsizetype>(decoded.size()));
    int column = 0;
    for (const DecodedChar& c : decoded) {
        cells.columns.push_back(column);
        cells.offsets.push_back(row.begin + c.offset);
        cells.textPositions.push_back(cells.text.size());
        if (c.code == '\t') {
            // The distance to the next tab stop, never zero: with stops every 8 cells, a tab at
            // column 3 takes 5 cells and one at column 8 takes 8.
            const int width = kTabCells - column % kTabCells;
            cells.text.append(QString(width, QLatin1Char(' ')));
            column += width;
            continue;
        }
        const char32_t shown = visibleChar(c.code);
        cells.text.append(QString::fromUcs4(&shown, 1));
        // Tests the character as shown, not as stored: a control character drawn as a symbol above
        // U+00FF also needs the drawing cell by cell.
        cells.onlyLatin1 = cells.onlyLatin1 && shown < 0x100;
        column += charCells(c.code);
    }
    // The end entry gives the last character a right edge. It is there for an empty row too, so
    // `columns.back()` and `offsets[0]` always exist.
    cells.columns.push_back(column);
    cells.offsets.push_back(row.end);
    cells.textPositions.push_back(cells.text.size());
    return cells;
}

// Draws a row on its cell grid. Characters from other faces (symbols, CJK,
// control pictures) have their own widths, so such rows are drawn one
// character per cell (two for a wide one) and the grid the rows were counted
// on stays true; a combining mark is drawn with the character before it.
void drawCells(QPainter& painter, const RowCells& cells, int x, int baseline, int cellWidth)
{
    // One call for the whole row keeps the grid only because each glyph here advances by exactly
    // one cell.
    if (cells.onlyLatin1) {
        painter.drawText(x, baseline, cells.text);
        return;
    }
    const std::size_t count = cells.textPositions.size() - 1;
    // Each pass takes one character and the zero-width ones after it, which show as equal
    // neighbouring columns. For "e", a combining accent and "x" the columns are 0, 1, 1, 2: `next`
    // goes from 1 to 2, both are drawn at column 0, and "x" follows at column 1.
    for (std::size_t i = 0; i < count;) {
        std::size_t next = i + 1;
        while (next < count && cells.columns[next + 1] == cells.columns[next])
            ++next;
        const qsizetype from = cells.textPositions[i];
        QString character = cells.text.mid(from, cells.textPositions[next] - from);
        // A letter with its marks as one character where there is one: faces
        // draw those better than the marks laid over the letter.
        if (next > i + 1)
            character = character.normalized(QString::NormalizationForm_C);
        if (character.at(0) != QLatin1Char(' '))
            painter.drawText(x + cells.columns[i] * cellWidth, baseline, character);
        i = next;
    }
}

// The column of the first character that starts at or after `offset`. With characters at 10 and
// 12, offset 11 gives the column of the one at 12; anything past the row's end gives the end
// column.
int columnIn(const RowCells& cells, std::uint64_t offset)
{
    for (std::size_t i = 0; i < cells.offsets.size(); ++i) {
        if (cells.offsets[i] >= offset)
            return cells.columns[i];
    }
    return cells.columns.back();
}

// Adds characters as the pane shows them, except that a tab stays a tab instead of becoming
// blanks.
void appendDecoded(const std::vector<DecodedChar>& chars, QString& out)
{
    for (const DecodedChar& c : chars) {
        const char32_t shown = c.code == '\t' ? c.code : visibleChar(c.code);
        out.append(QString::fromUcs4(&shown, 1));
    }
}

} // namespace

void ViewerPane::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().base());
    if (!m_plain || m_plain->isEmpty())
        return;
    // While a relayout runs, the rows are laid out here from the top row's start.
    int columns = 0;
    std::uint64_t position = 0;
    if (m_relayout) {
        columns = m_interimColumns;
        position = m_interimTop;
    } else {
        const RowIndex& index = rows();
        columns = index.columns();
        position = index.rowStart(*m_plain, m_topRow);
    }
    const int cell = cellWidth();
    const int height = rowHeight();
    const int ascent = fontMetrics().ascent();
    const bool focused = hasFocus();
    const std::uint64_t selectionFrom = std::min(m_anchor, m_caret);
    const std::uint64_t selectionTo = std::max(m_anchor, m_caret);
    // The selection is not drawn while the pane lacks the keyboard focus.
    const bool showSelection = focused && selectionFrom != selectionTo;

    // Only the first row's start is looked up; each row then hands on its `next` as the following
    // start. A row cut off by the lower edge is still drawn.
    for (int y = kTextMargin; position < m_plain->end() && y < viewport()->height(); y += height) {
        const TextRow textRow = m_plain->rowAt(position, columns);
        const RowCells cells = cellsOf(*m_plain, textRow);
        painter.setPen(palette().color(QPalette::Text));
        drawCells(painter, cells, kTextMargin, y + ascent, cell);

        // Both ranges are half open, so a selection that stops exactly where this row begins does
        // not touch it.
        if (showSelection && selectionFrom < textRow.next && selectionTo > textRow.begin) {
            const int first = columnIn(cells, std::max(selectionFrom, textRow.begin));
            // For a row of bytes 0 to 5 with its break up to 7, a selection from 2 to 7 covers
            // columns 2 to 5 and one cell more for the break. An empty line inside a selection
            // thus still shows one highlighted cell.
            int last = columnIn(cells, std::min(selectionTo, textRow.end));
            if (selectionTo > textRow.end && textRow.end < textRow.next)
                ++last; // the line break is selected too
            const QRect area(kTextMargin + first * cell, y, (last - first) * cell, height);
            painter.fillRect(area, palette().brush(QPalette::Highlight));
            painter.save();
            // The whole row is drawn again in the highlight's text colour and clipped, so selected
            // glyphs land on the same pixels as before, even where the selection's edge cuts
            // through one.
            painter.setClipRect(area);
            painter.setPen(palette().color(QPalette::HighlightedText));
            drawCells(painter, cells, kTextMargin, y + ascent, cell);
            painter.restore();
        }
        const bool lastRow = textRow.next >= m_plain->end();
        // An offset where two rows meet belongs to the lower one, so the caret is drawn once. The
        // last row has none below it and also takes the caret at its very end.
        if (focused && m_caret >= textRow.begin && (m_caret < textRow.next || (lastRow && m_caret <= textRow.next))) {
            const int x = kTextMargin + columnIn(cells, m_caret) * cell;
            painter.fillRect(QRect(x, y, 1, height), palette().color(QPalette::Text));
        }
        position = textRow.next;
    }
}

// Turns a column into a caret offset, for clicks and for vertical moves. The column may lie far
// past the row's text; `row` must exist.
std::uint64_t ViewerPane::offsetInRow(std::int64_t row, int column) const
{
    const RowIndex& index = rows();
    const TextRow textRow = m_plain->rowAt(index.rowStart(*m_plain, row), index.columns());
    const RowCells cells = cellsOf(*m_plain, textRow);
    for (std::size_t i = 0; i + 1 < cells.columns.size(); ++i) {
        // A click on the right half of a character puts the caret after it.
        const int middle = (cells.columns[i] + cells.columns[i + 1] + 1) / 2;
        // The middle is rounded up: a one-cell character at column 3 has middle 4, so column 3
        // stays before it; a wide one over columns 4 to 6 has middle 5. A zero-width mark never
        // matches at its own column, so the caret lands after it, not between letter and mark.
        if (column < middle)
            return cells.offsets[i];
    }
    // A wrapped row's end is the next row's start; stay on this row.
    if (textRow.end == textRow.next && textRow.next < m_plain->end() && cells.offsets.size() > 1)
        return cells.offsets[cells.offsets.size() - 2];
    // Before the line break, not after it, so the caret stays on this row.
    return textRow.end;
}

std::uint64_t ViewerPane::offsetAt(QPoint viewportPos) const
{
    const RowIndex& index = rows();
    if (index.rowCount() == 0)
        return m_plain->begin();
    // A point above the text counts as the top row. With a margin of 4 and rows 16 high, y = 40
    // gives 36 / 16 = 2 rows below the top one.
    const std::int64_t row = m_topRow + std::max(0, viewportPos.y() - kTextMargin) / rowHeight();
    if (row >= index.rowCount())
        return m_plain->end();
    // Rounds to the nearest cell boundary. With cells 8 wide, 11 pixels into the text gives column
    // 1 and 13 pixels gives column 2, the right half of the same cell.
    const int column = std::max(0, (viewportPos.x() - kTextMargin + cellWidth() / 2) / cellWidth());
    return offsetInRow(row, column);
}

int ViewerPane::columnOfOffset(std::int64_t row, std::uint64_t offset) const
{
    const RowIndex& index = rows();
    const TextRow textRow = m_plain->rowAt(index.rowStart(*m_plain, row), index.columns());
    return columnIn(cellsOf(*m_plain, textRow), offset);
}

// The neighbouring caret position, found by decoding the row because characters differ in byte
// length. A line break is crossed in one step: in "ab\r\ncd" forward from 2 gives 4, and back from
// 4 gives 2.
std::uint64_t ViewerPane::stepChar(std::uint64_t offset, bool forward) const
{
    const RowIndex& index = rows();
    std::int64_t row = index.rowOfOffset(*m_plain, offset);
    TextRow textRow = m_plain->rowAt(index.rowStart(*m_plain, row), index.columns());
    if (!forward && offset == textRow.begin) {
        // The start of the text has nothing before it; the caret stays.
        if (row == 0)
            return offset;
        textRow = m_plain->rowAt(index.rowStart(*m_plain, row - 1), index.columns());
        if (textRow.end < textRow.next)
            return textRow.end; // after the last character of the line above
        // A wrapped row ends where this one starts: step before its last character.
        const RowCells above = cellsOf(*m_plain, textRow);
        return above.offsets.size() > 1 ? above.offsets[above.offsets.size() - 2] : textRow.begin;
    }
    const RowCells cells = cellsOf(*m_plain, textRow);
    for (std::size_t i = 0; i < cells.offsets.size(); ++i) {
        if (cells.offsets[i] >= offset) {
            if (!forward)
                return i == 0 ? textRow.begin : cells.offsets[i - 1];
            if (i + 1 < cells.offsets.size())
                return cells.offsets[i + 1];
            return textRow.next; // past the row's end: the next row's start
        }
    }
    return forward ? textRow.next : offset;
}

// Sets the caret for keys and mouse alike. The anchor stays behind when extending, so the
// selection may run either way and readers take the minimum and maximum of the two. `m_goalColumn`
// is left to the callers.
void ViewerPane::moveCaret(std::uint64_t offset, bool extend)
{
    m_caret = std::clamp(offset, m_plain->begin(), m_plain->end());
    if (!extend)
        m_anchor = m_caret;
    else
        offerSelection();
    ensureCaretVisible();
    viewport()->update();
}

// What is selected is the X11 primary selection, as in every text view there:
// a middle click elsewhere pastes it. Offered once the selecting has settled
// (after the events queued now), and only up to a size a paste can take at once.
void ViewerPane::offerSelection()
{
    QClipboard* clipboard = QApplication::clipboard();
    // One queued offer is enough for a whole drag, since it reads the anchor and caret only when
    // it runs.
    if (m_offerPending || !clipboard->supportsSelection())
        return;
    m_offerPending = true;
    // With `this` as the context, Qt drops the queued call if the pane is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the early return below; otherwise one refused offer would block all
            // later ones.
            m_offerPending = false;
            constexpr std::uint64_t kMostBytes = std::uint64_t(64) << 20;
            // Checked again because the text may be gone by now. An empty selection leaves the
            // primary selection as it was, and the limit comes to 67,108,864 bytes.
            if (!m_plain || m_anchor == m_caret ||
                std::max(m_anchor, m_caret) - std::min(m_anchor, m_caret) > kMostBytes)
                return;
            QApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
        },
        Qt::QueuedConnection);
}

void ViewerPane::moveCaretByRows(std::int64_t delta, bool extend)
{
    const RowIndex& index = rows();
    if (index.rowCount() == 0)
        return;
    const std::int64_t row = index.rowOfOffset(*m_plain, m_caret);
    // A negative value means no goal yet. The column is taken at the first vertical move and kept,
    // so going from column 20 through a line of 5 characters comes back to column 20 on the next
    // long one.
    if (m_goalColumn < 0)
        m_goalColumn = columnOfOffset(row, m_caret);
    const std::int64_t target = std::clamp<std::int64_t>(row + delta, 0, index.rowCount() - 1);
    const int goal = m_goalColumn;
    // Reached only when the caret is already on the first or last row. In a text of 10 rows, a
    // page down of 29 from row 5 stops on row 9; the next one goes to the end of the text.
    if (target == row && delta != 0)
        moveCaret(delta > 0 ? m_plain->end() : m_plain->begin(), extend);
    else
        moveCaret(offsetInRow(target, goal), extend);
    m_goalColumn = goal;
}

// Scrolls no further than needed: with top row 10, 20 visible rows and the caret on row 35, the
// top becomes 35 - 20 + 1 = 16 and the caret's row is the lowest.
void ViewerPane::ensureCaretVisible()
{
    const std::int64_t row = rows().rowOfOffset(*m_plain, m_caret);
    if (row < m_topRow)
        setTopRow(row);
    else if (row >= m_topRow + visibleRows())
        setTopRow(row - visibleRows() + 1);
}

void ViewerPane::keyPressEvent(QKeyEvent* event)
{
    // Qt's own comparison of a key event with a standard key, not one of pointers. Copy and select
    // all come before the check for plain text because they also serve the rich view.
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    if (!m_plain || m_plain->isEmpty()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const RowIndex& index = rows();
    const bool extend = event->modifiers().testFlag(Qt::ShiftModifier);
    // One row less than a screenful, so a row of the old page stays in sight; at least 1, so a
    // very low pane still moves.
    const std::int64_t page = std::max(1, visibleRows() - 1);
    // Either sequence only picks the direction; whether the selection grows depends on Shift
    // alone.
    const auto is = [event](QKeySequence::StandardKey move, QKeySequence::StandardKey select) {
        return event->matches(move) || event->matches(select);
    };
    if (is(QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine)) {
        moveCaretByRows(1, extend);
    } else if (is(QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine)) {
        moveCaretByRows(-1, extend);
    } else if (is(QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage)) {
        // The view moves first and the caret by the same number of rows, which keeps the caret at
        // its height in the pane where the text is long enough.
        setTopRow(m_topRow + page);
        moveCaretByRows(page, extend);
    } else if (is(QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage)) {
        setTopRow(m_topRow - page);
        moveCaretByRows(-page, extend);
    } else if (is(QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar)) {
        // Moves that are not vertical drop the goal column, so the next Up or Down starts from
        // where the caret then is.
        m_goalColumn = -1;
        moveCaret(stepChar(m_caret, true), extend);
    } else if (is(QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar)) {
        m_goalColumn = -1;
        moveCaret(stepChar(m_caret, false), extend);
    } else if (is(QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument)) {
        m_goalColumn = -1;
        moveCaret(m_plain->begin(), extend);
    } else if (is(QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument)) {
        m_goalColumn = -1;
        moveCaret(m_plain->end(), extend);
    } else if (is(QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine)) {
        m_goalColumn = -1;
        // The start of the row as wrapped, not of the whole line.
        moveCaret(index.rowStart(*m_plain, index.rowOfOffset(*m_plain, m_caret)), extend);
    } else if (is(QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine)) {
        m_goalColumn = -1;
        // INT_MAX lies past every character's middle, so this takes the row's end: before the line
        // break, or before the last character of a wrapped row.
        moveCaret(offsetInRow(index.rowOfOffset(*m_plain, m_caret), INT_MAX), extend);
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void ViewerPane::mousePressEvent(QMouseEvent* event)
{
    if (!m_plain || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_goalColumn = -1;
    // A plain click sets anchor and caret together, which is where a drag then extends from; with
    // Shift the old anchor stays.
    moveCaret(offsetAt(event->position().toPoint()), event->modifiers().testFlag(Qt::ShiftModifier));
}

void ViewerPane::mouseMoveEvent(QMouseEvent* event)
{
    // A move event has no button of its own, so the held ones are asked for.
    if (!m_plain || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    m_goalColumn = -1;
    moveCaret(offsetAt(event->position().toPoint()), true);
}

void ViewerPane::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("&Copy"), this, &ViewerPane::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    // Asking for the text itself covers the rich and the plain view alike.
    copyAction->setEnabled(!selectedText().isEmpty());
    QAction* selectAllAction = menu.addAction(tr("Select &All"), this, &ViewerPane::selectAll);
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setEnabled(lineCount() > 0);
    menu.exec(event->globalPos());
}

void ViewerPane::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The caret and the selection are drawn only with the focus, so gaining or losing it needs a
    // repaint.
    viewport()->update();
}

void ViewerPane::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// Goes by lines, not by rows, so wrapping adds no breaks and every kind of line break becomes
// "\n". Selecting 1 to 5 in "ab\r\ncd" gives "b", a newline and "c".
QString ViewerPane::selectedText() const
{
    if (m_rich)
        return m_rich->textCursor().selection().toPlainText();
    if (!m_plain)
        return {};
    const std::uint64_t from = std::min(m_anchor, m_caret);
    const std::uint64_t to = std::max(m_anchor, m_caret);
    // Taken from byte 0, not from `begin()`, because the anchor and the caret count from there.
    const std::string_view all = m_plain->bytes(0, m_plain->end());
    const char* base = all.data();
    const char* end = base + all.size();
    QString text;
    std::vector<DecodedChar> decoded;
    const char* p = base + from;
    while (p < base + to) {
        const char* lineEnd = lineops::findLineEnd(p, end);
        const char* pieceEnd = std::min(lineEnd, base + to);
        m_plain->decodeRange(static_cast<std::uint64_t>(p - base), static_cast<std::uint64_t>(pieceEnd - base),
                             decoded);
        appendDecoded(decoded, text);
        // A selection that stops at the line's end does not include its break, so no newline is
        // added.
        if (lineEnd >= base + to)
            break;
        text.append(QLatin1Char('\n'));
        p = lineops::skipLineBreak(lineEnd, end);
    }
    return text;
}

void ViewerPane::selectAll()
{
    if (m_rich) {
        m_rich->selectAll();
        return;
    }
    if (!m_plain)
        return;
    // Set directly instead of through moveCaret, which would scroll the view to the end of the
    // text.
    m_anchor = m_plain->begin();
    m_caret = m_plain->end();
    offerSelection();
    viewport()->update();
}

void ViewerPane::copy() const
{
    const QString text = selectedText();
    // With nothing selected the clipboard keeps what it had.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

} // namespace ui
