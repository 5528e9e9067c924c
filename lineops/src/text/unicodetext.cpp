// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/unicodetext.h"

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

// Folds a line of fewer than eight bytes in one step if it is all ASCII:
// from four bytes on as two halves of four that overlap where needed,
// below that as its first, middle and last byte (which cover it).
bool foldShortAscii(const uint8_t* s, std::size_t length, char* out)
{
    if (length >= 4) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, s, 4);
        std::memcpy(&tail, s + length - 4, 4);
        if (((head | tail) & 0x80808080U) != 0)
            return false;
        const std::uint64_t both = lowerAsciiWord(head | (std::uint64_t(tail) << 32));
        const auto lowTail = static_cast<std::uint32_t>(both >> 32);
        const auto lowHead = static_cast<std::uint32_t>(both);
        std::memcpy(out + length - 4, &lowTail, 4);
        std::memcpy(out, &lowHead, 4);
        return true;
    }
    if (length == 0)
        return true;
    const uint8_t first = s[0];
    const uint8_t middle = s[length / 2];
    const uint8_t last = s[length - 1];
    if (((first | middle | last) & 0x80) != 0)
        return false;
    out[length - 1] = kAsciiFold[last];
    out[length / 2] = kAsciiFold[middle];
    out[0] = kAsciiFold[first];
    return true;
}

} // namespace

// One loop of some 80 lines on purpose: every line of every source is folded
// here, and its state (where `out` stands, whether every byte so far was
// ASCII) is what lets the eight-byte steps write over the bytes before them;
// handed between functions, it would be kept in memory instead of registers.
std::size_t foldUtf8(std::string_view line, char* out)
{
    const auto* s = reinterpret_cast<const uint8_t*>(line.data());
    if (line.size() < 8 && foldShortAscii(s, line.size(), out))
        return line.size();
    // Lengths past 2 GiB are ordinary here: a line is folded whole.
    const auto length = static_cast<std::int64_t>(line.size());
    char* const start = out;
    std::int64_t i = 0;
    // While every byte so far was ASCII, each came out as one byte in its
    // place; a tail of fewer than eight is then folded as the last eight
    // bytes of the line at once (those done already come out the same).
    bool allAscii = true;
    while (i < length) {
        if (length - i >= 8 || (allAscii && length >= 8)) {
            const std::int64_t at = std::min(i, length - 8);
            std::uint64_t word;
            std::memcpy(&word, s + at, 8);
            const std::uint64_t high = word & kHighBits;
            if (high == 0) {
                // Before the tail `out` is where byte `at` goes; in it,
                // every byte so far went to its own place.
                out -= i - at;
                word = lowerAsciiWord(word);
                std::memcpy(out, &word, 8);
                out += 8;
                i = at + 8;
                continue;
            }
            // The ASCII bytes before the first other one go at once, as
            // the start of the word (what follows them is written over).
            if (at == i && (high & 0xFF) == 0) {
                word = lowerAsciiWord(word & ((high & (~high + 1)) - 1));
                std::memcpy(out, &word, 8);
                const auto ascii = static_cast<std::int64_t>(__builtin_ctzll(high) / 8);
                out += ascii;
                i += ascii;
            }
        }
        const uint8_t lead = s[i];
        if (lead < 0x80) {
            // An ASCII tail of three to seven bytes after a letter beyond
            // ASCII goes at once too, as the top of the line's last eight
            // bytes; each byte so far took at most three out, which leaves
            // room for eight.
            const std::int64_t left = length - i;
            if (!allAscii && left >= 3 && left < 8 && length >= 8) {
                std::uint64_t word;
                std::memcpy(&word, s + length - 8, 8);
                word >>= 8 * (8 - left);
                if ((word & kHighBits) == 0) {
                    word = lowerAsciiWord(word);
                    std::memcpy(out, &word, 8);
                    out += left;
                    break;
                }
            }
            *out++ = kAsciiFold[lead];
            ++i;
            continue;
        }
        allAscii = false;
        // Two-byte characters (Latin, Greek, Cyrillic and more) are decoded
        // here; ICU's decoder is for the rest.
        if (lead >= 0xC2 && lead < 0xE0 && i + 1 < length && (s[i + 1] & 0xC0) == 0x80) {
            const auto c = static_cast<std::size_t>(((lead & 0x1F) << 6) | (s[i + 1] & 0x3F));
            out = putCodePoint(smallFoldTable()[c], out);
            i += 2;
            continue;
        }
        const std::int64_t first = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            for (std::int64_t k = first; k < i; ++k)
                out = putCodePoint(0xDC00 + s[k], out);
        } else {
            const UChar32 folded = foldCodePoint(c);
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
