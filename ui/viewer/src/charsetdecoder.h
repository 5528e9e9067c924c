// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/files.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct UConverter;

namespace ui {

// One character of decoded text and where its bytes start.
struct DecodedChar {
    char32_t code;
    std::uint32_t offset; // from the start of the decoded bytes
};

// Decodes bytes of the locale's charset into characters. A byte sequence that
// does not decode becomes U+FFFD; every character consumes at least one byte.
// UTF-8 is decoded directly (the common case, and the fastest); any other
// charset goes through an ICU converter.
class CharsetDecoder {
public:
    // Throws lineops::Error when ICU does not know the charset.
    explicit CharsetDecoder(const std::string& charset);
    ~CharsetDecoder();
    CharsetDecoder(CharsetDecoder&&) noexcept;
    CharsetDecoder& operator=(CharsetDecoder&&) noexcept;

    bool isUtf8() const noexcept { return m_utf8; }

    // The most bytes one character can take.
    int maxCharSize() const noexcept { return m_maxCharSize; }

    // Replaces `out` with the characters of `bytes`. When `complete` is false
    // the bytes were cut at an arbitrary place and a character cut in two at
    // their end is left out. Decoding may stop once `out` holds `enough` characters.
    void decode(std::string_view bytes, bool complete, std::vector<DecodedChar>& out,
                std::size_t enough = SIZE_MAX) const;

private:
    void decodeThroughConverter(std::string_view bytes, bool complete, std::vector<DecodedChar>& out) const;

    struct ConverterClose {
        void operator()(UConverter* c) const noexcept;
    };
    bool m_utf8 = true;
    int m_maxCharSize = 4;
    std::unique_ptr<UConverter, ConverterClose> m_converter;
    mutable std::vector<char16_t> m_units;
    mutable std::vector<std::int32_t> m_offsets;
};

// Text that starts with a UTF-16 byte-order mark (little or big endian) is
// UTF-16 whatever the locale says; it comes back as UTF-8 without the mark,
// ready for a UTF-8 decoder. Unpaired surrogates and an odd last byte become
// U+FFFD. Anything else gives nothing. Throws lineops::EOutOfMemory.
std::optional<lineops::ByteBlock> utf16AsUtf8(std::string_view bytes);

// The character a cell shows: NUL and the other C0 controls (except tab) as
// their visible control pictures, so nothing turns into a gap.
inline char32_t visibleChar(char32_t c) noexcept
{
    if (c < 0x20 && c != '\t')
        return 0x2400 + c;
    if (c == 0x7F)
        return 0x2421;
    return c;
}

} // namespace ui
