// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unicode/umachine.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The code-point level of the collation: simple case folding and the
// canonical folded form (UTF-8 in which a lone surrogate U+DC00 + byte
// stands for a byte that did not decode).
namespace lineops::unicodetext {

// Simple case folding of one code point; lone surrogates pass unchanged.
UChar32 foldCodePoint(UChar32 c);

inline bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Writes c in UTF-8 at `out`, surrogates included (three bytes, as any code
// point of the basic plane), and returns the end of what it wrote.
inline char* putCodePoint(UChar32 c, char* out)
{
    const auto u = static_cast<unsigned>(c);
    if (u < 0x80) {
        *out++ = static_cast<char>(u);
    } else if (u < 0x800) {
        *out++ = static_cast<char>(0xC0 | (u >> 6));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (u >> 12));
        *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (u >> 18));
        *out++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

inline void appendCodePoint(UChar32 c, std::string& out)
{
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(putCodePoint(c, bytes) - bytes));
}

// Appends the canonical folded form of UTF-8 text; each byte of an
// ill-formed sequence is escaped on its own.
void appendFoldedUtf8(std::string_view line, std::string& out);

// Folding never makes text more than three times longer (an escaped byte
// takes three); foldUtf8 writes the folded form to `out`, which must hold
// kMaxFoldGrowth times the line's size, and returns its length.
inline constexpr std::size_t kMaxFoldGrowth = 3;
std::size_t foldUtf8(std::string_view line, char* out);

// Eight ASCII bytes with their capital letters made small.
inline std::uint64_t lowerAsciiWord(std::uint64_t word)
{
    const std::uint64_t atLeastA = word + 0x3F3F3F3F3F3F3F3FULL;
    const std::uint64_t aboveZ = word + 0x2525252525252525ULL;
    const std::uint64_t capitals = atLeastA & ~aboveZ & 0x8080808080808080ULL;
    return word | (capitals >> 2);
}

// Folds a line of at most sixteen ASCII bytes at once into the sixteen
// bytes at `out` (aligned to sixteen), zeros after it; sixteen bytes must be
// readable from the line's start. False, with `out` undefined, when a byte
// is beyond ASCII or nothing can fold sixteen bytes at once here.
inline bool foldShortAsciiLine(std::string_view line, char* out)
{
#if defined(__SSE2__)
    const __m128i places = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i inLine = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(line.size())), places);
    const __m128i bytes = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data())), inLine);
    if (_mm_movemask_epi8(bytes) != 0)
        return false;
    const __m128i capitals =
        _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(bytes, _mm_set1_epi8('Z' + 1)));
    _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi8(bytes, _mm_and_si128(capitals, _mm_set1_epi8(0x20))));
    return true;
#else
    (void)line;
    (void)out;
    return false;
#endif
}

// Whether `folded` is the folded form of an all-ASCII `line` of the same
// length; lines with other bytes must be folded to be compared.
bool asciiLineFoldsTo(std::string_view line, std::string_view folded) noexcept;

// How many bytes two texts share at their start, eight at a time.
inline std::size_t commonStart(std::string_view a, std::string_view b)
{
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t at = 0;
    while (at + 8 <= shorter) {
        std::uint64_t wordA = 0;
        std::uint64_t wordB = 0;
        std::memcpy(&wordA, a.data() + at, 8);
        std::memcpy(&wordB, b.data() + at, 8);
        if (wordA != wordB)
            break;
        at += 8;
    }
    while (at < shorter && a[at] == b[at])
        ++at;
    return at;
}

// True when every byte is ASCII.
bool isAscii(std::string_view text) noexcept;

} // namespace lineops::unicodetext
