// SPDX-License-Identifier: GPL-3.0-or-later
#include "charsetdecoder.h"

#include "lineops/errors.h"
#include "lineops/settings.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace ui {

// Turns bytes into code points that each remember where their bytes start, so that rows can be cut
// and hit-tested by byte offset. The constructor settles the path once: UTF-8 is decoded in place
// by decode(), any other charset through an ICU converter held for the object's lifetime. That
// converter and its two buffers are reused by const calls, so one decoder must not decode on two
// threads at once. utf16AsUtf8() stands apart and needs no decoder: it rewrites marked UTF-16 as
// UTF-8 beforehand.
void CharsetDecoder::ConverterClose::operator()(UConverter* c) const noexcept
{
    ucnv_close(c);
}

CharsetDecoder::CharsetDecoder(const std::string& charset) : m_utf8(lineops::isUtf8Charset(charset))
{
    if (m_utf8)
        return;
    UErrorCode status = U_ZERO_ERROR;
    m_converter.reset(ucnv_open(charset.c_str(), &status));
    if (U_FAILURE(status) || !m_converter)
        throw lineops::Error("Unknown character set \"" + charset + "\"");
    // PlainText::wrapDecodedRow multiplies by this to size its window of bytes, so it must be at
    // least 1. UTF-8 keeps the default of 4.
    m_maxCharSize = ucnv_getMaxCharSize(m_converter.get());
    if (m_maxCharSize < 1)
        m_maxCharSize = 1;
}

CharsetDecoder::~CharsetDecoder() = default;
CharsetDecoder::CharsetDecoder(CharsetDecoder&&) noexcept = default;
CharsetDecoder& CharsetDecoder::operator=(CharsetDecoder&&) noexcept = default;

void CharsetDecoder::decode(std::string_view bytes, bool complete, std::vector<DecodedChar>& out,
                            std::size_t enough) const
{
    out.clear();
    if (!m_utf8) {
        // This path takes no `enough`: it decodes all the bytes given, so callers limit the work
        // by the range they pass.
        decodeThroughConverter(bytes, complete, out);
        return;
    }
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::int32_t i = 0;
    while (i < length && out.size() < enough) {
        const std::int32_t start = i;
        if (s[i] < 0x80) {
            out.push_back({s[i], static_cast<std::uint32_t>(i)});
            ++i;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        // For E2 82 at the end of the bytes, i stops at length with 2 bytes used: an incomplete
        // piece leaves them out, a complete one gives a single U+FFFD.
        if (c < 0) {
            // A sequence cut by the end of an incomplete piece is not a fault yet.
            if (!complete && i == length && length - start < 4)
                break;
            c = 0xFFFD;
        }
        out.push_back({static_cast<char32_t>(c), static_cast<std::uint32_t>(start)});
    }
}

void CharsetDecoder::decodeThroughConverter(std::string_view bytes, bool complete, std::vector<DecodedChar>& out) const
{
    UConverter* converter = m_converter.get();
    // Clears a partial character or shift state left by the previous call, which would otherwise
    // leak into these bytes.
    ucnv_reset(converter);
    m_units.resize(bytes.size() * 2 + 16);
    m_offsets.resize(m_units.size());
    const char* source = bytes.data();
    UChar* target = reinterpret_cast<UChar*>(m_units.data());
    UErrorCode status = U_ZERO_ERROR;
    // Each unit gets the index of its source byte in m_offsets. Without `complete`, a cut
    // character stays inside the converter and the next reset drops it.
    ucnv_toUnicode(converter, &target, target + m_units.size(), &source, bytes.data() + bytes.size(), m_offsets.data(),
                   complete, &status);
    if (U_FAILURE(status)) {
        // Substitution keeps ordinary input from failing; anything else shows as one replacement.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            out.push_back({0xFFFD, static_cast<std::uint32_t>(i)});
        return;
    }
    const auto count = static_cast<std::int32_t>(target - reinterpret_cast<UChar*>(m_units.data()));
    std::int32_t i = 0;
    std::uint32_t lastOffset = 0;
    while (i < count) {
        const std::int32_t first = i;
        UChar32 c = 0;
        U16_NEXT(m_units.data(), i, count, c);
        // Offsets of -1 belong to output the converter made from nothing; they take the previous place.
        const std::int32_t offset = m_offsets[static_cast<std::size_t>(first)];
        if (offset >= 0)
            lastOffset = static_cast<std::uint32_t>(offset);
        // Units with offsets 4, 4 that form two code points keep only the first. A surrogate pair
        // is unaffected, since U16_NEXT has already taken both halves.
        if (!out.empty() && out.back().offset == lastOffset && offset >= 0 && first > 0 &&
            m_offsets[static_cast<std::size_t>(first - 1)] == offset) {
            // One byte sequence that decodes to several code points stays one character cell.
            continue;
        }
        // Some converters substitute U+001A for a byte they cannot map; show it as any other undecodable byte.
        if (c == 0x1A && bytes[lastOffset] != '\x1A')
            c = 0xFFFD;
        out.push_back({static_cast<char32_t>(c), lastOffset});
    }
}

std::optional<lineops::ByteBlock> utf16AsUtf8(std::string_view bytes)
{
    bool bigEndian = false;
    if (bytes.starts_with("\xFF\xFE"))
        bigEndian = false;
    else if (bytes.starts_with("\xFE\xFF"))
        bigEndian = true;
    else
        return std::nullopt;
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t length = bytes.size();
    const auto unitAt = [&](std::size_t i) -> char16_t {
        return static_cast<char16_t>(bigEndian ? (s[i] << 8) | s[i + 1] : (s[i + 1] << 8) | s[i]);
    };
    // A unit takes at most three bytes in UTF-8, a pair of them four.
    lineops::ByteBlock out(length / 2 * 3 + 3);
    auto* target = reinterpret_cast<std::uint8_t*>(out.data());
    std::size_t written = 0;
    std::size_t i = 2;
    for (; i + 1 < length; i += 2) {
        UChar32 c = unitAt(i);
        // D83D DE00 becomes U+1F600, and the extra step skips the trail. A lead without a trail
        // uses up only itself, so the next unit is still read.
        if (U16_IS_LEAD(c) && i + 3 < length && U16_IS_TRAIL(unitAt(i + 2))) {
            c = U16_GET_SUPPLEMENTARY(c, unitAt(i + 2));
            i += 2;
        } else if (U16_IS_SURROGATE(c)) {
            c = 0xFFFD;
        }
        // The macro checks no bounds and relies on the size reserved above: 7 input bytes reserve
        // 12, while two units and the odd byte write at most 9.
        U8_APPEND_UNSAFE(target, written, c);
    }
    if (i < length)
        U8_APPEND_UNSAFE(target, written, 0xFFFD);
    // A mark with nothing after it gives an empty block, not nullopt, so the caller still treats
    // the text as UTF-16.
    out.truncate(written);
    return out;
}

} // namespace ui
