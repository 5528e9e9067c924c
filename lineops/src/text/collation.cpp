// SPDX-License-Identifier: GPL-3.0-or-later
// The collation's ICU objects (its converter and collator, opened as the
// settings say), what it learns of the locale's order, its copies, and
// its folding (its keys and comparisons are in collationkeys.cpp).
#include "lineops/collation.h"

#include "lineops/errors.h"
#include "text/unicodetext.h"
#include "text/unsafeascii.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/utf16.h>
#include <vector>

namespace lineops {

namespace {

// Turns every byte the charset cannot decode into the lone surrogate
// U+DC00 + byte, so that such bytes keep their identity.
void U_CALLCONV escapeUndecodableBytes(const void*, UConverterToUnicodeArgs* args, const char* codeUnits,
                                       int32_t length, UConverterCallbackReason reason, UErrorCode* status)
{
    if (reason > UCNV_IRREGULAR)
        return;
    *status = U_ZERO_ERROR;
    for (int32_t i = 0; i < length && U_SUCCESS(*status); ++i) {
        const UChar escaped = static_cast<UChar>(0xDC00 + static_cast<unsigned char>(codeUnits[i]));
        ucnv_cbToUWriteUChars(args, &escaped, 1, 0, status);
    }
}

// The ICU converter that reads a charset as the C library does, where ICU's
// own choice for the name differs: its "Shift_JIS" reads 0x5C and 0x7E as
// ASCII, the C library's as YEN SIGN and OVERLINE, as this one does.
std::string converterNameFor(const std::string& charset)
{
    std::string name;
    for (const char c : charset) {
        if (c != '-' && c != '_')
            name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    if (name == "SHIFTJIS" || name == "SJIS")
        return "ibm-943_P130-1999";
    return charset;
}

UConverter* openConverter(const std::string& charset)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(converterNameFor(charset).c_str(), &status);
    if (U_FAILURE(status))
        throw Error("Unknown character set \"" + charset + "\": " + u_errorName(status));
    ucnv_setToUCallBack(converter, escapeUndecodableBytes, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) {
        ucnv_close(converter);
        throw Error(std::string("Cannot set up the character set: ") + u_errorName(status));
    }
    return converter;
}

UCollator* openCollator(const std::string& locale, bool naturalNumbers)
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(locale == "root" ? "" : locale.c_str(), &status);
    if (U_FAILURE(status))
        throw Error("No collation for the locale \"" + locale + "\": " + u_errorName(status));
    ucol_setStrength(collator, UCOL_SECONDARY);
    if (naturalNumbers) {
        ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        if (U_FAILURE(status)) {
            ucol_close(collator);
            throw Error(std::string("Cannot order numbers by their value: ") + u_errorName(status));
        }
    }
    return collator;
}

// The place of each ASCII character in the locale's primary order (1 for the
// first, equal places for equal weights), or 0 where that place cannot
// decide a comparison alone: a character that is unsafe (digits too where
// numbers go by value), that is ignorable or that gives more than one
// collation element (an expansion, a long primary), and every character
// when the locale shifts punctuation or is asked with numbers by value. Two folded forms that part at two ranked
// characters of different places order as those places do: everything
// before is the same in both, and the primary level decides first.
std::array<std::uint8_t, 128> primaryRanksOf(const UCollator* collator, const std::array<bool, 128>& unsafe)
{
    std::array<std::uint8_t, 128> ranks{};
    UErrorCode status = U_ZERO_ERROR;
    if (ucol_getAttribute(collator, UCOL_ALTERNATE_HANDLING, &status) != UCOL_NON_IGNORABLE ||
        ucol_getAttribute(collator, UCOL_NUMERIC_COLLATION, &status) != UCOL_OFF || U_FAILURE(status))
        return ranks;
    std::vector<UChar> ranked;
    for (UChar c = 0x20; c < 0x7F; ++c) {
        if (unsafe[c])
            continue;
        UCollationElements* elements = ucol_openElements(collator, &c, 1, &status);
        if (U_FAILURE(status))
            return ranks;
        const int32_t first = ucol_next(elements, &status);
        const int32_t second = ucol_next(elements, &status);
        ucol_closeElements(elements);
        if (U_SUCCESS(status) && first != UCOL_NULLORDER && ucol_primaryOrder(first) != 0 && second == UCOL_NULLORDER)
            ranked.push_back(c);
    }
    UCollator* primary = ucol_clone(collator, &status);
    if (U_FAILURE(status))
        return ranks;
    ucol_setStrength(primary, UCOL_PRIMARY);
    const auto order = [primary](UChar a, UChar b) { return ucol_strcoll(primary, &a, 1, &b, 1); };
    std::sort(ranked.begin(), ranked.end(), [&](UChar a, UChar b) { return order(a, b) == UCOL_LESS; });
    std::uint8_t place = 0;
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        if (i == 0 || order(ranked[i - 1], ranked[i]) != UCOL_EQUAL)
            ++place;
        ranks[ranked[i]] = place;
    }
    ucol_close(primary);
    return ranks;
}

bool isControl(UChar c)
{
    return c < 0x20 || c == 0x7F;
}

// How the converter reads each control byte (0x00-0x1F, 0x7F) on its own,
// turned round: the control byte behind each control code point it gives.
// Some of ICU's converters swap controls (one reads 0x1A as U+001C, 0x1C as
// U+007F and 0x7F as U+001A), where the C library reads every control byte
// as itself; the table undoes the swap. Identity where the converter reads
// the controls as anything other than a reordering of themselves.
std::array<UChar, 128> controlsAsThemselves(UConverter* converter)
{
    std::array<UChar, 128> table{};
    for (UChar c = 0; c < table.size(); ++c)
        table[c] = c;
    std::array<UChar, 128> swapped = table;
    for (int byte = 0; byte < 128; ++byte) {
        if (!isControl(static_cast<UChar>(byte)))
            continue;
        const char in = static_cast<char>(byte);
        UChar out[4];
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter);
        const int32_t length = ucnv_toUChars(converter, out, 4, &in, 1, &status);
        if (U_FAILURE(status) || length != 1 || !isControl(out[0]) || swapped[out[0]] != out[0])
            return table;
        swapped[out[0]] = static_cast<UChar>(byte);
    }
    ucnv_resetToUnicode(converter);
    return swapped;
}

// Whether the converter reads one byte a character, each byte below 0x80 as
// itself and none above (the C locale's ASCII): its lines are then folded
// byte by byte without it, with what it would give.
bool readsAsciiAlone(UConverter* converter)
{
    if (ucnv_getMaxCharSize(converter) != 1)
        return false;
    bool asciiAlone = true;
    for (int byte = 0; byte < 256 && asciiAlone; ++byte) {
        const char in = static_cast<char>(byte);
        UChar out[4];
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter);
        const int32_t length = ucnv_toUChars(converter, out, 4, &in, 1, &status);
        const auto expected = static_cast<UChar>(byte < 0x80 ? byte : 0xDC00 + byte);
        asciiAlone = U_SUCCESS(status) && length == 1 && out[0] == expected;
    }
    ucnv_resetToUnicode(converter);
    return asciiAlone;
}

} // namespace

void LineCollation::CollatorClose::operator()(UCollator* c) const noexcept
{
    ucol_close(c);
}

void LineCollation::ConverterClose::operator()(UConverter* c) const noexcept
{
    ucnv_close(c);
}

LineCollation::LineCollation(const TextSettings& settings)
    : m_settings(settings),
      m_utf8(isUtf8Charset(settings.charset)),
      m_order(settings.codePointOrder ? Order::CodePoints : Order::Locale),
      m_collator(openCollator(settings.icuLocale, false))
{
    if (!m_utf8) {
        m_converter.reset(openConverter(settings.charset));
        m_controls = controlsAsThemselves(m_converter.get());
        m_asciiAlone = readsAsciiAlone(m_converter.get());
    }
}

void LineCollation::learnOrder()
{
    if (m_learnt)
        return;
    learnCollator();
    m_learnt = true;
}

void LineCollation::learnCollator()
{
    m_asciiPrimary = {};
    m_asciiKeys = false;
    m_restKeys = false;
    // With numbers by value a digit run weighs by its value, which no place
    // says: digits have none, and a comparison never starts after one.
    if (m_order != Order::Locale) {
        // Forms compare by their bytes, each ASCII byte a place of its own.
        for (std::size_t c = 0; c < m_primaryRank.size(); ++c) {
            const bool digit = m_natural && unicodetext::isAsciiDigit(static_cast<char>(c));
            m_unsafeAscii[c] = digit;
            m_primaryRank[c] = digit ? 0 : static_cast<std::uint8_t>(c + 1);
        }
        return;
    }
    m_unsafeAscii = detail::unsafeAsciiOf(m_collator.get());
    if (m_natural) {
        for (char c = '0'; c <= '9'; ++c)
            m_unsafeAscii[static_cast<std::size_t>(c)] = true;
    }
    // Every other character weighs as it does with numbers digit by digit.
    const std::unique_ptr<UCollator, CollatorClose> digitByDigit(m_natural ? openCollator(m_settings.icuLocale, false)
                                                                           : nullptr);
    m_primaryRank = primaryRanksOf(m_natural ? digitByDigit.get() : m_collator.get(), m_unsafeAscii);
    learnAsciiPrimaries();
    UErrorCode status = U_ZERO_ERROR;
    m_restKeys = ucol_getAttribute(m_collator.get(), UCOL_FRENCH_COLLATION, &status) == UCOL_OFF && U_SUCCESS(status);
}

LineCollation::~LineCollation() = default;
LineCollation::LineCollation(LineCollation&&) noexcept = default;
LineCollation& LineCollation::operator=(LineCollation&&) noexcept = default;

LineCollation::LineCollation(const LineCollation& other)
    : m_settings(other.m_settings),
      m_utf8(other.m_utf8),
      m_asciiAlone(other.m_asciiAlone),
      m_order(other.m_order),
      m_natural(other.m_natural),
      m_collator(openCollator(other.m_settings.icuLocale, other.m_natural)),
      m_controls(other.m_controls),
      m_unsafeAscii(other.m_unsafeAscii),
      m_primaryRank(other.m_primaryRank),
      m_asciiPrimary(other.m_asciiPrimary),
      m_asciiKeys(other.m_asciiKeys),
      m_restKeys(other.m_restKeys),
      m_learnt(other.m_learnt)
{
    if (!m_utf8)
        m_converter.reset(openConverter(m_settings.charset));
}

LineCollation LineCollation::clone() const
{
    return LineCollation(*this);
}

LineCollation LineCollation::cloneFor(Equality equality, bool naturalNumbers) const
{
    LineCollation copy(*this);
    if (m_order != Order::Locale)
        copy.m_order = equality == Equality::ExactBytes ? Order::Bytes : Order::CodePoints;
    if (naturalNumbers != m_natural) {
        copy.m_natural = naturalNumbers;
        copy.m_collator.reset(openCollator(m_settings.icuLocale, naturalNumbers));
        copy.m_learnt = false;
    }
    return copy;
}

void LineCollation::appendFolded(std::string_view line, std::string& out)
{
    if (m_order == Order::Bytes)
        out.append(line);
    else if (m_utf8)
        unicodetext::appendFoldedUtf8(line, out);
    else
        appendThroughConverter(line, out, true);
}

std::string_view LineCollation::fold(std::string_view line, std::string& storage)
{
    if (m_order == Order::Bytes)
        return line;
    if (!m_utf8) {
        storage.clear();
        appendThroughConverter(line, storage, true);
        return storage;
    }
    const std::size_t needed = line.size() * unicodetext::kMaxFoldGrowth;
    if (storage.size() < needed)
        storage.resize(needed);
    return {storage.data(), unicodetext::foldUtf8(line, storage.data())};
}

void LineCollation::appendThroughConverter(std::string_view line, std::string& out, bool foldCase)
{
    if (m_asciiAlone) {
        out.reserve(out.size() + line.size());
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            // Of ASCII, case folding maps A to Z alone.
            if (byte < 0x80)
                out.push_back(static_cast<char>(foldCase && byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte));
            else
                unicodetext::appendCodePoint(0xDC00 + byte, out);
        }
        return;
    }
    // The converter counts its UTF-16 in 32 bits.
    constexpr std::size_t kMostDecoded = (INT32_MAX - 16) / 2;
    if (line.size() > kMostDecoded)
        throw ELineTooLong("A line of " + std::to_string(line.size()) +
                           " bytes is longer than the 1 GiB that can be decoded from " + settings().charset);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetToUnicode(m_converter.get());
    m_utf16.resize(line.size() * 2 + 16);
    const int32_t length = ucnv_toUChars(m_converter.get(), m_utf16.data(), static_cast<int32_t>(m_utf16.size()),
                                         line.data(), static_cast<int32_t>(line.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        m_utf16.resize(static_cast<std::size_t>(length) + 1);
        ucnv_resetToUnicode(m_converter.get());
        ucnv_toUChars(m_converter.get(), m_utf16.data(), static_cast<int32_t>(m_utf16.size()), line.data(),
                      static_cast<int32_t>(line.size()), &status);
    }
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        throw Error(std::string("Cannot decode a line: ") + u_errorName(status));
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(m_utf16.data(), i, length, c);
        if (c < 0x80)
            c = m_controls[static_cast<std::size_t>(c)];
        unicodetext::appendCodePoint(foldCase ? unicodetext::foldCodePoint(c) : c, out);
    }
}

} // namespace lineops
