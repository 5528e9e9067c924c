#include "unicodetext.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace lineops::unicodetext {

namespace {

// Folding of the first 2048 code points (Latin, Greek, Cyrillic and more),
// looked up instead of asked of ICU for each character.
constexpr UChar32 kTableSize = 0x800;

const std::array<UChar32, kTableSize>& smallFoldTable()
{
    static const auto table = [] {
        std::array<UChar32, kTableSize> t{};
        for (UChar32 c = 0; c < kTableSize; ++c)
            t[static_cast<std::size_t>(c)] = u_foldCase(c, U_FOLD_CASE_DEFAULT);
        return t;
    }();
    return table;
}

constexpr std::array<char, 128> kAsciiFold = [] {
    std::array<char, 128> t{};
    for (int c = 0; c < 128; ++c)
        t[static_cast<std::size_t>(c)] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return t;
}();

} // namespace

UChar32 foldCodePoint(UChar32 c)
{
    if (c >= 0 && c < kTableSize)
        return smallFoldTable()[static_cast<std::size_t>(c)];
    if (U_IS_SURROGATE(c))
        return c;
    return u_foldCase(c, U_FOLD_CASE_DEFAULT);
}

bool isAscii(std::string_view text) noexcept
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if ((word & 0x8080808080808080ULL) != 0)
            return false;
        p += 8;
    }
    for (; p != end; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    }
    return true;
}

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

} // namespace

std::size_t foldUtf8(std::string_view line, char* out)
{
    const auto* s = reinterpret_cast<const uint8_t*>(line.data());
    const auto length = static_cast<int32_t>(line.size());
    const auto& fold = smallFoldTable();
    char* const start = out;
    int32_t i = 0;
    // While every byte so far was ASCII, each came out as one byte in its
    // place; a tail of fewer than eight is then folded as the last eight
    // bytes of the line at once (those done already come out the same).
    bool allAscii = true;
    while (i < length) {
        if (length - i >= 8 || (allAscii && length >= 8)) {
            const int32_t at = std::min(i, length - 8);
            std::uint64_t word;
            std::memcpy(&word, s + at, 8);
            if ((word & kHighBits) == 0) {
                // Before the tail `out` is where byte `at` goes; in it,
                // every byte so far went to its own place.
                out -= i - at;
                word = lowerAsciiWord(word);
                std::memcpy(out, &word, 8);
                out += 8;
                i = at + 8;
                continue;
            }
        }
        allAscii = allAscii && s[i] < 0x80;
        if (s[i] < 0x80) {
            *out++ = kAsciiFold[s[i]];
            ++i;
            continue;
        }
        const int32_t first = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            for (int32_t k = first; k < i; ++k)
                out = putCodePoint(0xDC00 + s[k], out);
        } else {
            const UChar32 folded = c < kTableSize ? fold[static_cast<std::size_t>(c)] : foldCodePoint(c);
            out = putCodePoint(folded, out);
        }
    }
    return static_cast<std::size_t>(out - start);
}

void appendFoldedUtf8(std::string_view line, std::string& out)
{
    const std::size_t start = out.size();
    out.resize(start + line.size() * kMaxFoldGrowth);
    out.resize(start + foldUtf8(line, out.data() + start));
}

bool asciiLineFoldsTo(std::string_view line, std::string_view folded) noexcept
{
    if (line.size() != folded.size())
        return false;
    const char* a = line.data();
    const char* b = folded.data();
    std::size_t n = line.size();
    while (n >= 8) {
        std::uint64_t word;
        std::uint64_t expected;
        std::memcpy(&word, a, 8);
        std::memcpy(&expected, b, 8);
        if ((word & kHighBits) != 0 || lowerAsciiWord(word) != expected)
            return false;
        a += 8;
        b += 8;
        n -= 8;
    }
    for (; n > 0; --n, ++a, ++b) {
        const auto c = static_cast<unsigned char>(*a);
        if (c >= 0x80 || kAsciiFold[c] != *b)
            return false;
    }
    return true;
}

} // namespace lineops::unicodetext
