// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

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

// What ends each line of an output.
enum class LineBreak { CrLf, Lf };

inline std::string_view lineBreakBytes(LineBreak lineBreak)
{
    return lineBreak == LineBreak::CrLf ? "\r\n" : "\n";
}

// What ends the lines of a source: line breaks (LF, CR LF or a lone CR), or
// a NUL byte alone, as lists of file names are written, since a name may
// hold a break.
enum class LineEnd { Breaks, Nul };

// Where the line that starts at `from` ends when only a NUL ends lines: the
// first NUL, or `end`.
inline const char* findNul(const char* from, const char* end) noexcept
{
    const void* nul = std::memchr(from, '\0', static_cast<std::size_t>(end - from));
    return nul != nullptr ? static_cast<const char*>(nul) : end;
}

// Calls fn(line, offset) for every NUL-ended line of text, in order, as
// forEachLine does for breaks: every other byte, CR and LF too, is a byte
// of its line, and a NUL at the very end starts no further line.
template <typename Fn>
void forEachNulLine(std::string_view text, Fn&& fn)
{
    const char* begin = text.data();
    const char* p = begin;
    const char* end = begin + text.size();
    while (p != end) {
        const char* lineEnd = findNul(p, end);
        fn(std::string_view(p, static_cast<std::size_t>(lineEnd - p)), static_cast<std::uint64_t>(p - begin));
        p = lineEnd == end ? end : lineEnd + 1;
    }
}

// How many lines forEachNulLine finds in `text`: one per NUL, and one more
// for a last line without its NUL.
inline std::uint64_t countNulLines(std::string_view text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    std::uint64_t nuls = 0;
#if defined(__SSE2__)
    // As countLines: each NUL adds one to its lane, and the lanes are added
    // up before any can pass 255.
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        __m128i lanes = _mm_setzero_si128();
        for (int step = 0; step < 255 && end - p >= 16; ++step, p += 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(chunk, zero));
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        nuls += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
                static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; p != end; ++p)
        nuls += *p == '\0' ? 1 : 0;
    const bool openLast = !text.empty() && text.back() != '\0';
    return nuls + (openLast ? 1 : 0);
}

// The two kinds of line ends as types, so that a hot loop over lines is
// made once for each kind, each as tight as if it were the only one, and
// chosen once per text (LineEnds::choose).
struct BreakEndedLines {
    template <typename Fn>
    static void forEach(std::string_view text, Fn&& fn)
    {
        forEachLine(text, fn);
    }
};

struct NulEndedLines {
    template <typename Fn>
    static void forEach(std::string_view text, Fn&& fn)
    {
        forEachNulLine(text, fn);
    }
};

// Where the lines of a text end, as one operation reads them. Every reader
// of a source asks this, so that all cut it alike. Under LineEnd::Nul a CR
// or an LF is a byte of its line like any other, and no byte-order mark is
// looked for: a mark's bytes belong to the first line.
class LineEnds {
public:
    constexpr LineEnds(LineEnd kind = LineEnd::Breaks) noexcept : m_nul(kind == LineEnd::Nul) {}

    bool nul() const noexcept { return m_nul; }

    // Where the line that starts at `from` ends: its break or NUL, or `end`.
    const char* find(const char* from, const char* end) const noexcept
    {
        return m_nul ? findNul(from, end) : findLineEnd(from, end);
    }
    // The start of the next line after a line that ends at `lineEnd`.
    const char* skip(const char* lineEnd, const char* end) const noexcept
    {
        if (m_nul)
            return lineEnd == end ? end : lineEnd + 1;
        return skipLineBreak(lineEnd, end);
    }
    // Whether a line whose end was found at `lineEnd`, the last byte read so
    // far, may still go on: a CR there may have its LF still to come.
    bool mayGoOn(const char* lineEnd, const char* end) const noexcept
    {
        return !m_nul && lineEnd + 1 == end && *lineEnd == '\r';
    }
    // How many lines forEach finds in `text`.
    std::uint64_t count(std::string_view text) const { return m_nul ? countNulLines(text) : countLines(text); }
    // Calls fn(line, offset) for every line of `text`, in order. The choice
    // is made once for the whole text, so that the loop over its lines is
    // the plain one of each kind.
    template <typename Fn>
    void forEach(std::string_view text, Fn&& fn) const
    {
        if (m_nul)
            forEachNulLine(text, fn);
        else
            forEachLine(text, fn);
    }
    // Calls work(BreakEndedLines{}) or work(NulEndedLines{}), as the kind
    // is: a generic `work` is then made once for each kind.
    template <typename Work>
    decltype(auto) choose(Work&& work) const
    {
        if (m_nul)
            return work(NulEndedLines{});
        return work(BreakEndedLines{});
    }
    // How many bytes at the start of a source are a UTF-8 byte-order mark,
    // no part of its first line (and written back in front of the output).
    std::size_t markBytes(std::string_view start) const noexcept
    {
        return !m_nul && start.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
    }
    // What ends each output line: a NUL, or else `lineBreak`.
    std::string_view written(std::string_view lineBreak) const noexcept
    {
        return m_nul ? std::string_view("\0", 1) : lineBreak;
    }

private:
    bool m_nul;
};

// The bounds of `count` stretches of about equal size: 0, where each later
// stretch starts (at the start of the first line that begins after its
// share of the bytes, or where the one before starts if that is later), and
// the text's size. A stretch may be empty where a line is long. Lines end
// as `lineEnds` says, so that the stretches split exactly as the whole does.
inline std::vector<std::uint64_t> splitPoints(std::string_view text, unsigned count, LineEnds lineEnds)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    std::vector<std::uint64_t> bounds{0};
    for (unsigned stretch = 1; stretch < count; ++stretch) {
        const std::uint64_t share = text.size() / count * stretch;
        const char* from = begin + std::max(share, bounds.back());
        bounds.push_back(static_cast<std::uint64_t>(lineEnds.skip(lineEnds.find(from, end), end) - begin));
    }
    bounds.push_back(text.size());
    return bounds;
}

} // namespace lineops
