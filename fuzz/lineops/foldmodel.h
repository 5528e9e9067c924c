// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

// The folded form of a UTF-8 line as ICU alone gives it, written from the
// rule and not from the library's code: ICU's decoder reads the line; each
// byte of a sequence it refuses (a stray continuation byte, a cut-off or
// overlong sequence, an encoded surrogate, anything past U+10FFFF) stands
// for itself as the lone surrogate U+DC00 + byte; every code point is
// replaced by its simple case folding under the default mappings (one code
// point for one: "ẞ" becomes "ß", "ß" and "İ" stay as they are), and the
// result is written in UTF-8, the lone surrogates in three bytes as any code
// point of the basic plane.
namespace lineopsfuzz {

// The line's code points, each byte that does not decode as U+DC00 + byte.
inline std::u32string decodedByIcu(std::string_view line)
{
    std::u32string points;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
    const auto length = static_cast<std::int32_t>(line.size());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0) {
            points.push_back(static_cast<char32_t>(c));
            continue;
        }
        for (std::int32_t k = start; k < i; ++k)
            points.push_back(0xDC00 + bytes[k]);
    }
    return points;
}

inline std::string utf8Of(std::u32string_view points)
{
    std::string out(points.size() * U8_MAX_LENGTH, '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(out.data());
    std::int32_t at = 0;
    for (const char32_t c : points)
        U8_APPEND_UNSAFE(bytes, at, static_cast<UChar32>(c));
    out.resize(static_cast<std::size_t>(at));
    return out;
}

inline char32_t simpleFolding(char32_t c)
{
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

inline std::string foldedByIcu(std::string_view line)
{
    std::u32string points = decodedByIcu(line);
    for (char32_t& c : points)
        c = simpleFolding(c);
    return utf8Of(points);
}

} // namespace lineopsfuzz
