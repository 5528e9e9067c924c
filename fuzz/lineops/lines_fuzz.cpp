// SPDX-License-Identifier: GPL-3.0-or-later
// The line split against the rule read literally: CR LF, a lone CR or a lone
// LF ends a line, a break at the very end starts no further line, every other
// byte (NUL included) belongs to its line.
#include "fuzzcheck.h"

#include "lineops/lines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

struct Piece {
    std::string_view line;
    std::uint64_t offset;
};

std::vector<Piece> splitByTheRule(std::string_view text)
{
    std::vector<Piece> pieces;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        while (j < text.size() && text[j] != '\r' && text[j] != '\n')
            ++j;
        pieces.push_back({text.substr(i, j - i), i});
        if (j < text.size() && text[j] == '\r')
            ++j;
        if (j < text.size() && text[j] == '\n')
            ++j;
        i = j;
    }
    return pieces;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using lineopsfuzz::require;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::vector<Piece> split;
    lineops::forEachLine(text, [&](std::string_view line, std::uint64_t offset) {
        require(line.data() == text.data() + offset, "a line starts at its offset");
        split.push_back({line, offset});
    });
    const std::vector<Piece> expected = splitByTheRule(text);
    require(split.size() == expected.size(), "as many lines as the rule gives");
    for (std::size_t i = 0; i < split.size(); ++i) {
        require(split[i].offset == expected[i].offset, "each line where the rule puts it");
        require(split[i].line == expected[i].line, "each line as the rule cuts it");
    }

    // The break finder from many starts, each alignment of its sixteen-byte
    // steps among them: the first CR or LF, or the end.
    std::vector<std::size_t> nextBreak(text.size() + 1, text.size());
    for (std::size_t i = text.size(); i-- > 0;)
        nextBreak[i] = text[i] == '\r' || text[i] == '\n' ? i : nextBreak[i + 1];
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (std::size_t from = 0; from <= text.size(); from += from < 40 ? 1 : 37) {
        require(lineops::findLineEnd(begin + from, end) == begin + nextBreak[from],
                "findLineEnd stops at the first break");
    }

    // Lines ended by NUL: split on NUL alone, counted as split.
    const lineops::LineEnds nul(lineops::LineEnd::Nul);
    std::size_t at = 0;
    std::uint64_t lines = 0;
    nul.forEach(text, [&](std::string_view line, std::uint64_t offset) {
        const std::size_t nulAt = std::min(text.find('\0', at), text.size());
        require(offset == at && line == text.substr(at, nulAt - at), "each NUL-ended line as NULs cut it");
        at = nulAt + 1;
        ++lines;
    });
    require(at >= text.size(), "no NUL-ended line left out");
    require(lines == nul.count(text), "as many NUL-ended lines counted as split");
    return 0;
}
