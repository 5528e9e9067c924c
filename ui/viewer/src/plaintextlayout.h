// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "charsetdecoder.h"

#include "lineops/files.h"
#include "lineops/progress.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace ui {

// One laid-out row of plain text: the bytes it shows and where the next row starts.
struct TextRow {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;  // excluding the line break, including a space the row wraps after
    std::uint64_t next = 0; // the start of the following row
};

// Tab stops every eight cells, counted from the start of each row.
inline constexpr int kTabCells = 8;

// The cells a character other than a tab takes on the grid: two for an East
// Asian wide or full-width one, none for a combining mark (it is drawn with
// the character before it, which it never leaves for the next row), one for
// every other.
int charCells(char32_t c) noexcept;

// The raw bytes of a plain-text file and the rule that cuts them into rows at
// a width of `columns` fixed-pitch cells. Every character takes its cells
// (charCells), a tab runs to the next tab stop. CR LF, a lone LF and a lone CR each end a
// line; a CR that is the last byte and a byte-order mark at the start are not
// part of the text. A line wider than the row wraps after its last space (or
// tab) that fits, or after as many characters as fit when it has none there.
class PlainText {
public:
    PlainText(lineops::ByteBlock bytes, CharsetDecoder decoder);

    std::uint64_t begin() const noexcept { return m_begin; }
    std::uint64_t end() const noexcept { return m_end; }
    bool isEmpty() const noexcept { return m_begin == m_end; }
    std::string_view bytes(std::uint64_t from, std::uint64_t to) const noexcept;
    const CharsetDecoder& decoder() const noexcept { return m_decoder; }

    // The row that starts at `from` (a row start, before end()).
    TextRow rowAt(std::uint64_t from, int columns) const;

    // The characters of a row (or any range inside one line), tabs kept.
    void decodeRange(std::uint64_t from, std::uint64_t to, std::vector<DecodedChar>& out) const;

private:
    TextRow wrapDecodedRow(std::uint64_t from, int columns) const;
    TextRow wrapUtf8Row(std::uint64_t from, int columns) const noexcept;
    TextRow finishRow(std::uint64_t from, std::uint64_t cut) const noexcept;
    std::uint64_t skipBreak(std::uint64_t at) const noexcept;

    lineops::ByteBlock m_bytes;
    CharsetDecoder m_decoder;
    std::uint64_t m_begin = 0;
    std::uint64_t m_end = 0;
    mutable std::vector<DecodedChar> m_scratch;
};

// Where every row of a text starts at one width, kept compactly: the start of
// every kRowsPerMark-th row, so any row is found by walking fewer than that
// many rows from its mark.
class RowIndex {
public:
    static constexpr std::int64_t kRowsPerMark = 512;

    RowIndex() = default;
    // Lays out the whole text; `progress` hears how many bytes are done (as
    // Stage::Reading) and can stop it (lineops::ECancelled).
    RowIndex(const PlainText& text, int columns, lineops::Progress* progress = nullptr);

    int columns() const noexcept { return m_columns; }
    std::int64_t rowCount() const noexcept { return m_rowCount; }
    // The start of row `row` (0 <= row < rowCount()).
    std::uint64_t rowStart(const PlainText& text, std::int64_t row) const;
    // The row that holds byte `offset`, for hit tests and the selection.
    std::int64_t rowOfOffset(const PlainText& text, std::uint64_t offset) const;

private:
    int m_columns = 0;
    std::int64_t m_rowCount = 0;
    std::vector<std::uint64_t> m_marks;
};

} // namespace ui
