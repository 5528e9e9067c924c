// SPDX-License-Identifier: GPL-3.0-or-later
#include "codepages.h"

#include <unicode/ucnv.h>

#include <array>
#include <utility>

namespace rtf {

// Maps RTF font charsets to code pages and decodes bytes of those pages to UTF-16 at the end of
// the caller's string. append asks converterFor for the page's ICU converter, which is opened once
// and then kept in m_converters, and resets it so that no half-read character carries over from an
// earlier call. A charset that is not in the table gives 0, and the caller then has to choose a
// page itself.
int codePageOfCharset(int charset) noexcept
{
    static constexpr std::array<std::pair<int, int>, 17> kTable{{
        {77, 10000},
        {128, 932},
        {129, 949},
        {130, 1361},
        {134, 936},
        {136, 950},
        {161, 1253},
        {162, 1254},
        {163, 1258},
        {177, 1255},
        {178, 1256},
        {186, 1257},
        {204, 1251},
        {222, 874},
        {238, 1250},
        {254, 437},
        {255, 850},
    }};
    for (const auto& [set, page] : kTable) {
        if (set == charset)
            return page;
    }
    return 0;
}

void CodePageDecoder::ConverterClose::operator()(UConverter* c) const noexcept
{
    ucnv_close(c);
}

CodePageDecoder::CodePageDecoder() = default;
CodePageDecoder::~CodePageDecoder() = default;

UConverter* CodePageDecoder::converterFor(int codePage)
{
    const auto found = m_converters.find(codePage);
    if (found != m_converters.end())
        return found->second.get();
    ConverterPtr converter;
    // The names are tried in order and the first that ICU opens is kept. The last one makes a page
    // that ICU does not know read as 1252.
    for (const std::string& name : {"windows-" + std::to_string(codePage), "cp" + std::to_string(codePage),
                                    "ibm-" + std::to_string(codePage), std::string("windows-1252")}) {
        UErrorCode status = U_ZERO_ERROR;
        converter.reset(ucnv_open(name.c_str(), &status));
        if (U_SUCCESS(status) && converter)
            break;
        converter.reset();
    }
    UConverter* result = converter.get();
    // A null converter is stored too, so a page that failed to open is not tried again.
    m_converters.emplace(codePage, std::move(converter));
    return result;
}

void CodePageDecoder::append(int codePage, std::string_view bytes, std::u16string& out)
{
    UConverter* converter = converterFor(codePage);
    if (!converter) {
        for (const char c : bytes)
            out.push_back(static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : u'\uFFFD');
        return;
    }
    ucnv_reset(converter);
    const std::size_t start = out.size();
    // Two units for each byte and four more; text that needs more makes ICU report a failure,
    // which is handled below.
    out.resize(start + bytes.size() * 2 + 4);
    const char* source = bytes.data();
    UChar* target = reinterpret_cast<UChar*>(out.data() + start);
    UChar* const targetEnd = reinterpret_cast<UChar*>(out.data() + out.size());
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, targetEnd, &source, bytes.data() + bytes.size(), nullptr, true, &status);
    if (U_FAILURE(status)) {
        // What was decoded before the failure is dropped, and each input byte becomes one U+FFFD.
        // Text that was in out before the call stays.
        out.resize(start);
        out.append(bytes.size(), u'\uFFFD');
        return;
    }
    out.resize(static_cast<std::size_t>(target - reinterpret_cast<UChar*>(out.data())));
}

} // namespace rtf
