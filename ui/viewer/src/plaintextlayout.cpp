// SPDX-License-Identifier: GPL-3.0-or-later
#include "plaintextlayout.h"

#include "lineops/lines.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>

namespace ui {

int charCells(char32_t c) noexcept
{
    // Below the combining marks every character takes one cell.
    if (c < 0x300)
        return 1;
    const auto code = static_cast<UChar32>(c);
    const auto category = static_cast<UCharCategory>(u_charType(code));
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK)
        return 0;
    const auto width = static_cast<UEastAsianWidth>(u_getIntPropertyValue(code, UCHAR_EAST_ASIAN_WIDTH));
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

PlainText::PlainText(lineops::ByteBlock bytes, CharsetDecoder decoder)
    : m_bytes(std::move(bytes)), m_decoder(std::move(decoder))
{
    const std::string_view all = m_bytes.view();
    m_end = all.size();
    if (all.starts_with(lineops::kUtf8Bom))
        m_begin = lineops::kUtf8Bom.size();
    // A CR as the very last byte ends no line.
    if (m_end > m_begin && all[m_end - 1] == '\r')
        --m_end;
}

std::string_view PlainText::bytes(std::uint64_t from, std::uint64_t to) const noexcept
{
    return {m_bytes.data() + from, static_cast<std::size_t>(to - from)};
}

std::uint64_t PlainText::skipBreak(std::uint64_t at) const noexcept
{
    const char* base = m_bytes.data();
    return static_cast<std::uint64_t>(lineops::skipLineBreak(base + at, base + m_end) - base);
}

TextRow PlainText::rowAt(std::uint64_t from, int columns) const
{
    // Bytes alone decide the row when the line ends within `columns` bytes
    // without a tab (no character is narrower than one byte), and when the
    // window is plain ASCII without a tab (one byte, one cell).
    const char* data = m_bytes.data();
    const auto width = static_cast<std::uint64_t>(columns);
    const std::uint64_t windowEnd = std::min<std::uint64_t>(m_end, from + width + 1);
    bool tab = false;
    bool high = false;
    std::uint64_t p = from;
    for (; p < windowEnd; ++p) {
        // Eight bytes at a time while none is a control byte (below 0x0E) or beyond ASCII.
        while (p + 8 <= windowEnd) {
            std::uint64_t word = 0;
            std::memcpy(&word, data + p, sizeof word);
            constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
            constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
            if ((((word - kOnes * 0x0E) & ~word) | word) & kHighBits)
                break;
            p += 8;
        }
        if (p >= windowEnd)
            break;
        const auto c = static_cast<unsigned char>(data[p]);
        if (c <= '\r') {
            if (c == '\r' || c == '\n') {
                if (tab)
                    break;
                return {from, p, skipBreak(p)};
            }
            if (c == '\t')
                tab = true;
        } else if (c >= 0x80) {
            high = true;
        }
    }
    if (tab || high)
        return m_decoder.isUtf8() ? wrapUtf8Row(from, columns) : wrapDecodedRow(from, columns);
    if (p - from <= width)
        return {from, p, p}; // the text ends within the row

    // Plain ASCII longer than the row: wrap after the last space that fits.
    for (std::uint64_t q = windowEnd; q > from; --q) {
        if (data[q - 1] == ' ')
            return finishRow(from, q);
    }
    return finishRow(from, from + width);
}

TextRow PlainText::finishRow(std::uint64_t from, std::uint64_t cut) const noexcept
{
    // A space that hangs at the edge right before the line break ends the line there.
    const char* data = m_bytes.data();
    if (cut < m_end && (data[cut] == '\r' || data[cut] == '\n'))
        return {from, cut, skipBreak(cut)};
    return {from, cut, cut};
}

TextRow PlainText::wrapDecodedRow(std::uint64_t from, int columns) const
{
    const char* data = m_bytes.data();
    const std::uint64_t limit = std::min<std::uint64_t>(
        m_end, from + (static_cast<std::uint64_t>(columns) + 2) * static_cast<std::uint64_t>(m_decoder.maxCharSize()));
    const std::uint64_t lineEnd = static_cast<std::uint64_t>(lineops::findLineEnd(data + from, data + limit) - data);
    const bool lineEnds = lineEnd < limit || limit == m_end;
    // The row needs at most columns + 1 characters, and one more tells where the next row starts.
    m_decoder.decode(bytes(from, lineEnd), lineEnds, m_scratch, static_cast<std::size_t>(columns) + 2);

    int column = 0;
    std::size_t lastSpace = SIZE_MAX;
    for (std::size_t i = 0; i < m_scratch.size(); ++i) {
        const char32_t c = m_scratch[i].code;
        const bool space = c == ' ' || c == '\t';
        const int cells = c == '\t' ? kTabCells - column % kTabCells : charCells(c);
        if (column + cells > columns) {
            // Character i does not fit; a space there still hangs at the edge.
            if (space)
                lastSpace = i;
            const std::size_t nextChar = lastSpace != SIZE_MAX ? lastSpace + 1 : std::max<std::size_t>(i, 1);
            const std::uint64_t cut = nextChar < m_scratch.size() ? from + m_scratch[nextChar].offset : lineEnd;
            return finishRow(from, cut);
        }
        if (space)
            lastSpace = i;
        column += cells;
    }
    return finishRow(from, lineEnd);
}

TextRow PlainText::wrapUtf8Row(std::uint64_t from, int columns) const noexcept
{
    // The rule of wrapDecodedRow, decoding UTF-8 on the way as CharsetDecoder
    // does, without collecting the characters.
    const auto* data = reinterpret_cast<const std::uint8_t*>(m_bytes.data());
    constexpr std::uint64_t kNone = UINT64_MAX;
    std::uint64_t afterSpace = kNone;
    int column = 0;
    std::uint64_t i = from;
    while (i < m_end) {
        const std::uint8_t c = data[i];
        if (c == '\r' || c == '\n')
            break;
        const std::uint64_t start = i;
        int cells = 1;
        if (c < 0x80) {
            ++i;
            if (c == '\t')
                cells = kTabCells - column % kTabCells;
        } else {
            const auto length = static_cast<std::int32_t>(std::min<std::uint64_t>(4, m_end - start));
            std::int32_t k = 0;
            UChar32 code = 0;
            U8_NEXT(data + start, k, length, code);
            i = start + static_cast<std::uint64_t>(k);
            if (code >= 0)
                cells = charCells(static_cast<char32_t>(code));
        }
        const bool space = c == ' ' || c == '\t';
        if (column + cells > columns) {
            if (space)
                afterSpace = i;
            const std::uint64_t cut = afterSpace != kNone ? afterSpace : (start == from ? i : start);
            return finishRow(from, cut);
        }
        if (space)
            afterSpace = i;
        column += cells;
    }
    return finishRow(from, i);
}

void PlainText::decodeRange(std::uint64_t from, std::uint64_t to, std::vector<DecodedChar>& out) const
{
    m_decoder.decode(bytes(from, to), true, out);
}

RowIndex::RowIndex(const PlainText& text, int columns, lineops::Progress* progress) : m_columns(std::max(columns, 1))
{
    std::uint64_t p = text.begin();
    const std::uint64_t end = text.end();
    lineops::ProgressMeter meter(progress, lineops::Stage::Reading, end - p);
    std::uint64_t counted = p;
    std::int64_t rows = 0;
    while (p < end) {
        if (rows % kRowsPerMark == 0) {
            m_marks.push_back(p);
            meter.add(p - counted);
            counted = p;
        }
        p = text.rowAt(p, m_columns).next;
        ++rows;
    }
    m_rowCount = rows;
    m_marks.shrink_to_fit();
    meter.finish();
}

std::uint64_t RowIndex::rowStart(const PlainText& text, std::int64_t row) const
{
    std::uint64_t p = m_marks[static_cast<std::size_t>(row / kRowsPerMark)];
    for (std::int64_t r = row % kRowsPerMark; r > 0; --r)
        p = text.rowAt(p, m_columns).next;
    return p;
}

std::int64_t RowIndex::rowOfOffset(const PlainText& text, std::uint64_t offset) const
{
    if (m_marks.empty())
        return 0;
    const auto mark = std::upper_bound(m_marks.begin(), m_marks.end(), offset) - m_marks.begin() - 1;
    std::int64_t row = std::max<std::int64_t>(mark, 0) * kRowsPerMark;
    std::uint64_t p = m_marks[static_cast<std::size_t>(std::max<std::int64_t>(mark, 0))];
    while (row + 1 < m_rowCount) {
        const std::uint64_t next = text.rowAt(p, m_columns).next;
        if (next > offset)
            break;
        p = next;
        ++row;
    }
    return row;
}

} // namespace ui
