// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lineops {

// Where the line that starts at `from` ends: the first CR or LF, or `end`.
// Inline, since the grouping loops call it once for every line.
inline const char* findLineEnd(const char* from, const char* end) noexcept
{
    const char* p = from;
#if defined(__SSE2__)
    // Sixteen bytes at a time: most lines are longer than a handful of bytes.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)));
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p != end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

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

// How many lines forEachLine finds in `text`: one per break (a CR, an LF,
// or a CR LF pair, which counts once), and one more for a last line without
// a break. Counted sixteen bytes at a time where that is at hand.
inline std::uint64_t countLines(std::string_view text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    std::uint64_t breaks = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    // Each step also looks at the byte after its sixteen, for a CR LF pair
    // that crosses into the next step. A byte ends a line when it is an LF,
    // or a CR with no LF after it; each such byte adds one to its lane,
    // and the lanes are added up before any can pass 255.
    while (end - p > 16) {
        __m128i lanes = _mm_setzero_si128();
        for (int step = 0; step < 255 && end - p > 16; ++step, p += 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
            const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(chunk, lf),
                                              _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(chunk, cr)));
            lanes = _mm_sub_epi8(lanes, ends);
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        breaks += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
                  static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; p != end; ++p) {
        if (*p == '\n')
            ++breaks;
        else if (*p == '\r' && (p + 1 == end || p[1] != '\n'))
            ++breaks;
    }
    const bool openLast = !text.empty() && text.back() != '\r' && text.back() != '\n';
    return breaks + (openLast ? 1 : 0);
}

} // namespace lineops
