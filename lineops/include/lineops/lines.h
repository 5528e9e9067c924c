#pragma once

#include <cstdint>
#include <string_view>

namespace lineops {

// Where the line that starts at `from` ends: the first CR or LF, or `end`.
const char* findLineEnd(const char* from, const char* end) noexcept;

// The start of the next line after a line that ends at `lineEnd`: one CR is
// passed, then one LF. So CR LF, a lone CR and a lone LF each end one line,
// and LF CR is two breaks.
inline const char* skipLineBreak(const char* lineEnd, const char* end) noexcept
{
    const char* p = lineEnd;
    if (p != end && *p == '\r')
        ++p;
    if (p != end && *p == '\n')
        ++p;
    return p;
}

// The bytes of a UTF-8 byte-order mark, which is no part of the first line.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Calls fn(line, offset) for every line of text, in order. A break at the very
// end starts no further line; an empty text has no lines. NUL is an ordinary byte.
template <typename Fn>
void forEachLine(std::string_view text, Fn&& fn)
{
    const char* begin = text.data();
    const char* p = begin;
    const char* end = begin + text.size();
    while (p != end) {
        const char* lineEnd = findLineEnd(p, end);
        fn(std::string_view(p, static_cast<std::size_t>(lineEnd - p)), static_cast<std::uint64_t>(p - begin));
        p = skipLineBreak(lineEnd, end);
    }
}

} // namespace lineops
