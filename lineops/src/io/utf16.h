// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "io/outputbuffer.h"
#include "io/temporaryfile.h"
#include "lineops/progress.h"

#include <optional>
#include <string>
#include <string_view>

namespace lineops::detail {

// A source that starts with a UTF-16 byte-order mark is UTF-16 text, whatever
// the locale's charset. Its lines are worked as UTF-8 and written back as
// UTF-16 of the same byte order, after the same mark.
enum class Utf16 { No, LittleEndian, BigEndian };

inline constexpr std::size_t kUtf16MarkBytes = 2;

// Which UTF-16 the first bytes of a source announce, if any.
Utf16 utf16MarkOf(std::string_view start);
std::string_view utf16Mark(Utf16 form);

// Appends the UTF-16 text read from `source` (after its mark; `start` holds
// bytes of it already read) as UTF-8 to `out`, after a UTF-8 mark of its
// own: the UTF-8 work takes that mark off, and a U+FEFF that starts the
// text stays text, as every later one does. What is not UTF-16 keeps its
// identity: a lone surrogate becomes the three bytes of its code point,
// which no UTF-8 reader decodes, and utf8ToUtf16 turns it back. An odd last
// byte is no unit of any line: it is given back, to follow the whole
// output, so that every unit and break of the output stays at an even
// offset. Stops with ECancelled when `progress` asks.
[[nodiscard]] std::optional<char> utf16ToUtf8(const OpenSource& source, const std::string& name, Utf16 form,
                                              std::string_view start, TemporaryFile& out, const Progress* progress);

// Writes the UTF-8 that utf16ToUtf8's text became, read from `file`, as
// UTF-16 of `form` (without a mark) to `out`; the UTF-8 mark that the work
// kept in front of it is left out.
void utf8ToUtf16(int file, Utf16 form, OutputBuffer& out);

} // namespace lineops::detail
