// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

struct UConverter;

namespace rtf {

// The Windows code page of an RTF font charset (\fcharsetN); 0 when the
// charset names none and the document's code page applies.
int codePageOfCharset(int charset) noexcept;

// Turns bytes of Windows code pages into UTF-16 through ICU, one converter
// per code page, opened on first use. An unknown code page reads as 1252.
class CodePageDecoder {
public:
    CodePageDecoder();
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder&) = delete;
    CodePageDecoder& operator=(const CodePageDecoder&) = delete;

    void append(int codePage, std::string_view bytes, std::u16string& out);

private:
    struct ConverterClose {
        void operator()(UConverter* c) const noexcept;
    };
    using ConverterPtr = std::unique_ptr<UConverter, ConverterClose>;
    UConverter* converterFor(int codePage);

    std::map<int, ConverterPtr> m_converters;
};

} // namespace rtf
