// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/utf16.h"

#include "lineops/errors.h"
#include "lineops/files.h"
#include "lineops/lines.h"
#include "text/unicodetext.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace lineops::detail {

namespace {

// Bytes asked for by each read in both directions. The working buffers can be slightly larger,
// since bytes of an unfinished unit or sequence stay in front of the next read.
constexpr std::size_t kStep = std::size_t(1) << 20;

bool isHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Appends one 16-bit unit as two bytes. Only the low 16 bits of `unit` survive, so a code point
// above U+FFFF must be split into surrogates first.
void appendUnit(char32_t unit, Utf16 form, std::string& out)
{
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    if (form == Utf16::LittleEndian) {
        out.push_back(low);
        out.push_back(high);
    } else {
        out.push_back(high);
        out.push_back(low);
    }
}

} // namespace

Utf16 utf16MarkOf(std::string_view start)
{
    if (start.starts_with("\xFF\xFE"))
        return Utf16::LittleEndian;
    if (start.starts_with("\xFE\xFF"))
        return Utf16::BigEndian;
    // A start shorter than two bytes also ends here, since it cannot hold either mark.
    return Utf16::No;
}

std::string_view utf16Mark(Utf16 form)
{
    switch (form) {
    case Utf16::LittleEndian: return "\xFF\xFE";
    case Utf16::BigEndian: return "\xFE\xFF";
    case Utf16::No: break;
    }
    return {};
}

// Decodes block by block, so memory does not grow with the source. Two things can straddle a block
// border and are carried over: half a unit, in `bytes`, and a high surrogate still waiting for its
// partner, in `pendingHigh`.
std::optional<char> utf16ToUtf8(const OpenSource& source, const std::string& name, Utf16 form, std::string_view start,
                                TemporaryFile& out, const Progress* progress)
{
    std::string bytes(start);
    std::string utf8(kUtf8Bom);
    // Zero means that none is waiting, which is unambiguous because zero is not a high surrogate.
    char32_t pendingHigh = 0;
    std::optional<char> odd;
    for (bool ended = false; !ended;) {
        const std::size_t had = bytes.size();
        bytes.resize(had + kStep);
        const std::size_t got = readSource(source, bytes.data() + had, kStep, name, progress);
        bytes.resize(had + got);
        ended = got == 0;
        if (progress != nullptr && progress->stopRequested())
            throw ECancelled();
        std::size_t at = 0;
        for (; at + 2 <= bytes.size(); at += 2) {
            const auto first = static_cast<unsigned char>(bytes[at]);
            const auto second = static_cast<unsigned char>(bytes[at + 1]);
            const char32_t unit = form == Utf16::LittleEndian ? (second << 8 | first) : (first << 8 | second);
            if (pendingHigh != 0) {
                if (isLowSurrogate(unit)) {
                    // Each surrogate gives ten bits. For D83D DE00 that is 0x10000 + (0x3D << 10)
                    // + 0x200 = 0x1F600.
                    unicodetext::appendCodePoint(0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00), utf8);
                    pendingHigh = 0;
                    continue;
                }
                // The waiting surrogate proved to be alone, so it is written before the current
                // unit to keep the order. That unit is then handled afresh below, as it may itself
                // be a high surrogate.
                unicodetext::appendCodePoint(pendingHigh, utf8);
                pendingHigh = 0;
            }
            if (isHighSurrogate(unit))
                pendingHigh = unit;
            else
                unicodetext::appendCodePoint(unit, utf8);
        }
        // At most one byte stays, the first half of a unit whose second half opens the next block.
        bytes.erase(0, at);
        if (ended) {
            if (pendingHigh != 0)
                unicodetext::appendCodePoint(pendingHigh, utf8);
            if (!bytes.empty())
                odd = bytes[0];
        }
        out.append(utf8);
        utf8.clear();
    }
    return odd;
}

// Reads with pread at offsets of its own, so the descriptor's file position neither matters nor
// moves.
void utf8ToUtf16(int file, Utf16 form, OutputBuffer& out)
{
    std::string bytes;
    std::string utf16;
    std::uint64_t position = 0;
    char mark[kUtf8Bom.size()];
    ssize_t got = 0;
    do
        got = ::pread(file, mark, sizeof mark, 0);
    while (got < 0 && errno == EINTR);
    // Without a whole mark the position stays 0, and the loop below reads these bytes as text.
    if (got == static_cast<ssize_t>(sizeof mark) && std::string_view(mark, sizeof mark) == kUtf8Bom)
        position = sizeof mark;
    for (bool ended = false; !ended;) {
        const std::size_t had = bytes.size();
        bytes.resize(had + kStep);
        do
            got = ::pread(file, bytes.data() + had, kStep, static_cast<off_t>(position));
        while (got < 0 && errno == EINTR);
        if (got < 0)
            throw temporaryFileError(errno);
        bytes.resize(had + static_cast<std::size_t>(got));
        position += static_cast<std::uint64_t>(got);
        ended = got == 0;
        std::size_t at = 0;
        while (at < bytes.size()) {
            const auto lead = static_cast<unsigned char>(bytes[at]);
            // F8-FF cannot come from utf16ToUtf8; each is kept as a unit.
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
            // The sequence runs on into the next block. Its first bytes, three at most, stay in
            // `bytes` and are decoded once the rest is there.
            if (at + length > bytes.size() && !ended)
                break;
            if (at + length > bytes.size()) {
                // Cannot come from utf16ToUtf8; kept as it is.
                utf16.append(bytes, at, std::string::npos);
                at = bytes.size();
                break;
            }
            // The mask keeps the six payload bits and also drops the sign extension where char is
            // signed.
            const auto next = [&](std::size_t i) { return static_cast<char32_t>(bytes[at + i]) & 0x3F; };
            if (length == 1) {
                appendUnit(lead, form, utf16);
            } else if (length == 2) {
                appendUnit(((lead & 0x1F) << 6) | next(1), form, utf16);
            } else if (length == 3) {
                // Lone surrogates come back here: ED A0 80 gives 0xD000 | 0x800 | 0 = 0xD800,
                // written as the single unit it was.
                appendUnit(((lead & 0x0F) << 12) | (next(1) << 6) | next(2), form, utf16);
            } else {
                const char32_t c = ((lead & 0x07) << 18) | (next(1) << 12) | (next(2) << 6) | next(3);
                // Splits the code point into its pair: 0x1F600 less 0x10000 is 0xF600, whose upper
                // bits 0x3D give D83D and whose low ten bits 0x200 give DE00.
                appendUnit(0xD800 + ((c - 0x10000) >> 10), form, utf16);
                appendUnit(0xDC00 + ((c - 0x10000) & 0x3FF), form, utf16);
            }
            at += length;
        }
        bytes.erase(0, at);
        out.put(utf16);
        utf16.clear();
    }
}

} // namespace lineops::detail
