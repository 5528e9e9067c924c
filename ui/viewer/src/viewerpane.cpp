// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/viewerpane.h"

#include "viewer/fileload.h"

#include "plaintextlayout.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <cmath>
#include <thread>

namespace ui {
namespace {

QFont fixedPitchFace()
{
    // Liberation Mono keeps the metrics of the classic typewriter face.
    QFont face;
    face.setFamilies({QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
    face.setStyleHint(QFont::Monospace);
    face.setFixedPitch(true);
    face.setPointSize(10);
    return face;
}

// Texts from this size on are laid out anew off the window's thread when the
// pane's width changes; a smaller one takes a few milliseconds here.
constexpr std::uint64_t kBackgroundLayoutBytes = std::uint64_t{4} << 20;
// How far back the start of a line is looked for; a longer line is laid out
// from the top row's former start while the new layout is made.
constexpr std::uint64_t kLongestLineScan = std::uint64_t{1} << 20;

} // namespace

// One layout of the whole text at one width, on a thread of its own. It is
// stopped when it goes; once done it has the pane adopt it, on the pane's thread.
class ViewerPane::Relayout {
public:
    Relayout(ViewerPane& pane, const PlainText& text, int columns) : m_columns(columns)
    {
        m_thread = std::thread([this, &pane, &text] {
            try {
                m_rows = std::make_unique<RowIndex>(text, m_columns, &m_stop);
            } catch (const lineops::ECancelled&) {
                return;
            } catch (...) {
                // The pane lays the text out itself when it takes the result.
                m_rows.reset();
            }
            QMetaObject::invokeMethod(
                &pane, [&pane, this] { pane.adoptRelayout(this); }, Qt::QueuedConnection);
        });
    }
    ~Relayout()
    {
        m_stop.requestStop();
        if (m_thread.joinable())
            m_thread.join();
    }
    Relayout(const Relayout&) = delete;
    Relayout& operator=(const Relayout&) = delete;

    int columns() const noexcept { return m_columns; }

    // Waits for the layout to end; nullptr when it failed.
    std::unique_ptr<RowIndex> take()
    {
        if (m_thread.joinable())
            m_thread.join();
        return std::move(m_rows);
    }

private:
    int m_columns;
    lineops::ProgressSnapshot m_stop;
    std::unique_ptr<RowIndex> m_rows;
    std::thread m_thread;
};

ViewerPane::ViewerPane(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFont(fixedPitchFace());
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
}

ViewerPane::~ViewerPane()
{
    m_relayout.reset();
}

void ViewerPane::setTextSettings(const lineops::TextSettings& settings)
{
    m_settings = settings;
}

void ViewerPane::showFile(const std::string& fileName)
{
    FileLoad load(*this, fileName);
    load.run(nullptr);
    load.showIn(*this);
}

void ViewerPane::dropContent()
{
    m_relayout.reset();
    m_plain.reset();
    m_rows.reset();
    if (m_rich) {
        setFocusProxy(nullptr);
        delete m_rich;
        m_rich = nullptr;
    }
    m_topRow = 0;
    m_anchor = m_caret = 0;
    m_goalColumn = -1;
}

void ViewerPane::showPlainText(std::unique_ptr<PlainText> text, std::unique_ptr<RowIndex> rows, std::uint64_t lines)
{
    dropContent();
    m_plain = std::move(text);
    m_plainLines = lines;
    m_rows = std::move(rows);
    m_anchor = m_caret = m_plain->begin();
    updateLayout();
    viewport()->update();
}

void ViewerPane::showRichText(std::unique_ptr<QTextDocument> document)
{
    dropContent();
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_barShown = false;
    m_rich = new QTextEdit(this);
    m_rich->setObjectName(QStringLiteral("RichTextView"));
    m_rich->setFrameStyle(QFrame::NoFrame);
    m_rich->setReadOnly(true);
    m_rich->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_rich->setLineWrapMode(QTextEdit::WidgetWidth);
    m_rich->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_rich->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rich->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    document->setParent(m_rich);
    m_rich->setDocument(document.release());
    m_rich->setGeometry(contentsRect());
    setFocusProxy(m_rich);
    // The view covers the empty viewport, whose resizes keep the view's size.
    m_rich->raise();
    m_rich->show();
}

void ViewerPane::clear()
{
    setFocusProxy(nullptr);
    dropContent();
    updateLayout();
    viewport()->update();
}

std::int64_t ViewerPane::textLineCount() const
{
    if (m_rich) {
        const QTextDocument* document = m_rich->document();
        std::int64_t paragraphs = document->blockCount();
        // An empty last paragraph is the final line break's, not a line of its own.
        if (paragraphs > 0 && document->lastBlock().length() <= 1)
            --paragraphs;
        return paragraphs;
    }
    return m_plain ? static_cast<std::int64_t>(m_plainLines) : 0;
}

std::int64_t ViewerPane::lineCount() const
{
    if (m_rich) {
        QTextDocument* document = m_rich->document();
        // Finishing the layout makes every block's rows known.
        document->documentLayout()->documentSize();
        std::int64_t rows = 0;
        QTextBlock last;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            rows += block.layout() ? block.layout()->lineCount() : 0;
            last = block;
        }
        // An empty last paragraph is the final line break's, not a line of its own.
        if (last.isValid() && last.length() <= 1 && rows > 0)
            --rows;
        return rows;
    }
    if (!m_plain)
        return 0;
    return rows().rowCount();
}

int ViewerPane::cellWidth() const
{
    return std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M')));
}

int ViewerPane::rowHeight() const
{
    return std::max(1, fontMetrics().lineSpacing());
}

int ViewerPane::columnsAt(bool withBar) const
{
    int width = contentsRect().width() - 2 * kTextMargin;
    if (withBar)
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    return std::max(1, width / cellWidth());
}

int ViewerPane::visibleRows() const
{
    return std::max(1, (contentsRect().height() - 2 * kTextMargin) / rowHeight());
}

const RowIndex& ViewerPane::rows() const
{
    settleLayout();
    const int columns = columnsAt(m_barShown);
    if (!m_rows || m_rows->columns() != columns)
        m_rows = std::make_unique<RowIndex>(*m_plain, columns);
    return *m_rows;
}

void ViewerPane::updateLayout()
{
    if (!m_plain) {
        m_barShown = false;
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return;
    }
    // A text that large needs the scroll bar at any width.
    if (relayoutInBackground(columnsAt(true))) {
        m_barShown = true;
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        return;
    }
    // Decide the scroll bar at the narrower width first: a text that needs it
    // there keeps it, and one that does not fits without it at the full width
    // too. So a large text is laid out once.
    m_barShown = true;
    if (rows().rowCount() <= visibleRows())
        m_barShown = false;
    setVerticalScrollBarPolicy(m_barShown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    updateScrollBar();
}

bool ViewerPane::relayoutInBackground(int columns)
{
    if (!m_rows || m_rows->rowCount() == 0 || m_plain->end() - m_plain->begin() < kBackgroundLayoutBytes ||
        !m_plain->decoder().isUtf8())
        return false;
    if (m_relayout && m_relayout->columns() == columns)
        return true;
    if (!m_relayout && m_rows->columns() == columns)
        return false;
    const std::uint64_t top = m_relayout ? m_interimTop : m_rows->rowStart(*m_plain, m_topRow);
    m_relayout.reset();
    if (m_rows->columns() == columns) {
        m_topRow = m_rows->rowOfOffset(*m_plain, top);
        return false;
    }

    // The row at the new width that holds the former top row's start: from
    // the start of its line, row by row.
    const std::string_view all = m_plain->bytes(0, m_plain->end());
    const std::uint64_t floor = top - std::min(top - m_plain->begin(), kLongestLineScan);
    std::uint64_t p = top;
    while (p > floor && all[p - 1] != '\n' && all[p - 1] != '\r')
        --p;
    if (p == floor && p != m_plain->begin())
        p = top;
    for (TextRow row = m_plain->rowAt(p, columns); row.next <= top && row.next < m_plain->end();
         row = m_plain->rowAt(p, columns))
        p = row.next;
    m_interimTop = p;
    m_interimColumns = columns;
    m_relayout = std::make_unique<Relayout>(*this, *m_plain, columns);

    // Until the count is known the bar shows one in proportion to the width.
    const std::int64_t rowCount =
        std::max<std::int64_t>(1, m_rows->rowCount() * m_rows->columns() / std::max(columns, 1));
    const std::int64_t maxTop = std::max<std::int64_t>(0, rowCount - visibleRows());
    m_rowsPerStep = maxTop / 1'000'000'000 + 1;
    QScrollBar* bar = verticalScrollBar();
    const QSignalBlocker blocker(bar);
    bar->setRange(0, static_cast<int>(maxTop / m_rowsPerStep));
    bar->setPageStep(static_cast<int>(std::max<std::int64_t>(1, visibleRows() / m_rowsPerStep)));
    const double place = double(m_interimTop - m_plain->begin()) / double(m_plain->end() - m_plain->begin());
    bar->setValue(static_cast<int>(place * bar->maximum()));
    viewport()->update();
    return true;
}

void ViewerPane::settleLayout() const
{
    if (!m_relayout)
        return;
    std::unique_ptr<RowIndex> rows = m_relayout->take();
    const int columns = m_relayout->columns();
    m_relayout.reset();
    m_rows = rows ? std::move(rows) : std::make_unique<RowIndex>(*m_plain, columns);
    m_topRow = m_rows->rowOfOffset(*m_plain, m_interimTop);
}

void ViewerPane::adoptRelayout(const Relayout* relayout)
{
    // A later one took its place, or the text went. Without one, something
    // that needed the rows has taken this one already: the bar still follows.
    if ((m_relayout && m_relayout.get() != relayout) || !m_plain)
        return;
    settleLayout();
    updateLayout();
    viewport()->update();
}

std::int64_t ViewerPane::maxTopRow() const
{
    if (!m_plain)
        return 0;
    return std::max<std::int64_t>(0, rows().rowCount() - visibleRows());
}

void ViewerPane::updateScrollBar()
{
    const std::int64_t maxTop = maxTopRow();
    // A scroll bar counts in int; beyond that one step stands for several rows.
    m_rowsPerStep = maxTop / 1'000'000'000 + 1;
    QScrollBar* bar = verticalScrollBar();
    const QSignalBlocker blocker(bar);
    bar->setRange(0, static_cast<int>(maxTop / m_rowsPerStep));
    bar->setPageStep(static_cast<int>(std::max<std::int64_t>(1, visibleRows() / m_rowsPerStep)));
    m_topRow = std::clamp<std::int64_t>(m_topRow, 0, maxTop);
    bar->setValue(static_cast<int>(m_topRow / m_rowsPerStep));
}

void ViewerPane::setTopRow(std::int64_t row)
{
    m_topRow = std::clamp<std::int64_t>(row, 0, maxTopRow());
    QScrollBar* bar = verticalScrollBar();
    const QSignalBlocker blocker(bar);
    bar->setValue(static_cast<int>(m_topRow / m_rowsPerStep));
    viewport()->update();
}

void ViewerPane::scrollContentsBy(int, int)
{
    if (m_relayout) {
        // The bar was in proportion: the same place in the settled text.
        const QScrollBar* bar = verticalScrollBar();
        const double place = bar->maximum() > 0 ? double(bar->value()) / bar->maximum() : 0.0;
        settleLayout();
        m_topRow = std::llround(place * double(maxTopRow()));
        updateLayout();
        viewport()->update();
        return;
    }
    const std::int64_t value = verticalScrollBar()->value();
    // Keep the exact row while the bar's step covers it.
    if (m_topRow / m_rowsPerStep != value)
        m_topRow = std::clamp<std::int64_t>(value * m_rowsPerStep, 0, maxTopRow());
    viewport()->update();
}

void ViewerPane::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_rich)
        m_rich->setGeometry(contentsRect());
    updateLayout();
}

void ViewerPane::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_relayout.reset();
        m_rows.reset();
        updateLayout();
        viewport()->update();
    }
}

} // namespace ui
